// Pairing keys, the session key schedule and sealed frames, as both ends use them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/security/PairingKeys.h"
#include "platform/security/SealedChannel.h"
#include "platform/security/SessionKeys.h"

using namespace Osp::Security;

namespace {

struct Pair {
    KeyPair phone = PairingKeys::newKeyPair(), service = PairingKeys::newKeyPair();
    KeyPair phoneEphemeral = PairingKeys::newKeyPair(), serviceEphemeral = PairingKeys::newKeyPair();
    SessionKeys atPhone, atService;
    bool derive()
    {
        return SessionKeys::forPhone(phone, phoneEphemeral, service.publicKey, serviceEphemeral.publicKey, atPhone) &&
               SessionKeys::forService(service, serviceEphemeral, phone.publicKey, phoneEphemeral.publicKey, atService);
    }
};

std::vector<uint8_t> sealText(SealedChannel& c, const std::string& text)
{
    std::vector<uint8_t> frame(text.size() + SealedChannel::OVERHEAD);
    frame.resize(c.seal(reinterpret_cast<const uint8_t*>(text.data()), text.size(), frame.data(), frame.size()));
    return frame;
}

// The text, or "(dropped)".
std::string openText(SealedChannel& c, const std::vector<uint8_t>& frame)
{
    std::vector<uint8_t> text(frame.size());
    const long n = c.open(frame.data(), frame.size(), text.data(), text.size());
    return n < 0 ? "(dropped)" : std::string(text.begin(), text.begin() + n);
}

TEST(PairingCrypto, BothEndsDeriveTheSameKeysEachDirectionItsOwn)
{
    ASSERT_TRUE(PairingKeys::ready());
    Pair p;
    ASSERT_TRUE(p.derive());
    EXPECT_EQ(p.atPhone.send, p.atService.receive);
    EXPECT_EQ(p.atPhone.receive, p.atService.send);
    EXPECT_NE(p.atPhone.send, p.atPhone.receive);
    EXPECT_TRUE(SessionKeys::sameConfirm(p.atPhone.confirm, p.atService.confirm));

    // A fresh ephemeral key on either side gives other keys: each session its own.
    Pair again = p;
    again.serviceEphemeral = PairingKeys::newKeyPair();
    ASSERT_TRUE(again.derive());
    EXPECT_NE(again.atPhone.send, p.atPhone.send);
}

TEST(PairingCrypto, OnlyTheHolderOfTheServicesKeyCanConfirm)
{
    // Someone who stole the phone's own secret and poses as the PC with a key
    // of its own: the phone, computing with the PC key it pinned, gets another
    // confirmation (a stolen key does not let anyone pose as the other end).
    Pair p;
    ASSERT_TRUE(p.derive());
    const KeyPair impostor = PairingKeys::newKeyPair();
    SessionKeys forged;
    ASSERT_TRUE(
        SessionKeys::forService(impostor, p.serviceEphemeral, p.phone.publicKey, p.phoneEphemeral.publicKey, forged));
    EXPECT_FALSE(SessionKeys::sameConfirm(forged.confirm, p.atPhone.confirm));

    // A low-order point offered as a key gives no session at all.
    Key zero{};
    SessionKeys none;
    EXPECT_FALSE(SessionKeys::forPhone(p.phone, p.phoneEphemeral, p.service.publicKey, zero, none));
}

TEST(PairingCrypto, TheCodeIsSixDigitsOfBothKeys)
{
    const KeyPair a = PairingKeys::newKeyPair(), b = PairingKeys::newKeyPair(), c = PairingKeys::newKeyPair();
    const std::string code = PairingKeys::pairingCode(a.publicKey, b.publicKey);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(PairingKeys::pairingCode(a.publicKey, b.publicKey), code) << "both ends compute the same";
    EXPECT_NE(PairingKeys::pairingCode(a.publicKey, c.publicKey), code);
    EXPECT_NE(PairingKeys::pairingCode(b.publicKey, a.publicKey), code) << "the phone's key comes first";
}

TEST(PairingCrypto, KeysRoundTripAsTextAndBadTextIsRefused)
{
    const KeyPair a = PairingKeys::newKeyPair();
    KeyPair back;
    ASSERT_TRUE(PairingKeys::fromSecretText(PairingKeys::secretText(a), back));
    EXPECT_EQ(back.publicKey, a.publicKey);
    const std::string text = PairingKeys::keyText(a.publicKey);
    EXPECT_EQ(text.size(), 43u);
    EXPECT_EQ(text.find_first_of("; \t"), std::string::npos);
    Key k;
    ASSERT_TRUE(PairingKeys::keyFromText(text, k));
    EXPECT_EQ(k, a.publicKey);
    for (const std::string& bad :
         {std::string(), text.substr(1), text + "A", "!" + text.substr(1), text.substr(0, 42) + ";"})
        EXPECT_FALSE(PairingKeys::keyFromText(bad, k)) << bad;
}

TEST(PairingCrypto, SealedFramesOpenOnceInOrderAndNothingForgedOpens)
{
    Pair p;
    ASSERT_TRUE(p.derive());
    SealedChannel phone(p.atPhone), service(p.atService);
    const auto first = sealText(phone, "media.next");
    EXPECT_EQ(first.size(), std::string("media.next").size() + 25);
    EXPECT_TRUE(SealedChannel::looksSealed(first.data(), first.size()));
    EXPECT_EQ(openText(service, first), "media.next");
    EXPECT_EQ(openText(service, first), "(dropped)") << "a replay";

    const auto second = sealText(phone, "media.play");
    const auto third = sealText(phone, "media.prev");
    EXPECT_EQ(openText(service, third), "media.prev") << "a loss costs nothing";
    EXPECT_EQ(openText(service, second), "(dropped)") << "overtaken";

    // Every byte of a frame counts: the mark, the counter, the text, the tag.
    const auto frame = sealText(phone, "media.set_volume 50.00");
    for (size_t i = 0; i < frame.size(); ++i) {
        auto bent = frame;
        bent[i] ^= 0x20;
        EXPECT_EQ(openText(service, bent), "(dropped)") << "byte " << i;
    }
    // Reports the other way under the other key; a frame of one direction never opens as the other.
    const auto report = sealText(service, "media.title A - B");
    EXPECT_EQ(openText(service, report), "(dropped)");
    EXPECT_EQ(openText(phone, report), "media.title A - B");
    EXPECT_EQ(openText(service, frame), "media.set_volume 50.00") << "untouched, it still opens";

    // Another session's keys open nothing of this one.
    Pair other;
    ASSERT_TRUE(other.derive());
    SealedChannel stranger(other.atService);
    EXPECT_EQ(openText(stranger, sealText(phone, "media.next")), "(dropped)");
    const std::string plain = "media.next";
    EXPECT_FALSE(SealedChannel::looksSealed(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
}

}  // namespace
