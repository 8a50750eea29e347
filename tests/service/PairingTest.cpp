// Pairing by key inside the service: our remote's keyed open handshake, the
// sealed session, and what a copier, forger or replayer of its datagrams gets.
// A phone without keys is served as before (ServiceTest, ApprovalTest).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/security/PairingKeys.h"
#include "platform/security/SealedChannel.h"
#include "platform/security/SessionKeys.h"
#include "service/MediaService.h"
#include "service/Protocol.h"
#include "service/approval/ApprovalCommands.h"
#include "service/bus/DesktopNotifier.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"
#include "tests/support/DeviceTest.h"

using namespace zimsvc;
using namespace Osp::Security;

namespace {

// Drives a MediaService on a simulated player with hand-made datagrams and checks replies, player
// and session state. KeyedPhone plays the remote: it writes the open request, derives session keys
// from the reply, then seals and opens frames on its own channel. The fixture owns service,
// approvals and identity, while a fake notifier stands in for the owner, whose queued answers take
// effect on a tick. Order matters: start(), ask, answer, tick, ask again, and confirmed() before
// anything is sealed. The last test uses none of this and checks the key file on disk.
constexpr uint32_t SELF = 0x0a000001;      // 10.0.0.1
constexpr uint32_t PHONE = 0x0a000002;     // 10.0.0.2
constexpr uint32_t ATTACKER = 0x0a000009;  // 10.0.0.9
const std::string MAC = "02:00:00:00:00:0a";

// Plays the owner's desktop: questions collect in asked, and a test puts the owner's reply in
// answers for the service to pick up.
class RecordingNotifier : public OwnerNotifier {
public:
    std::vector<Client> asked;
    std::vector<Answer> answers;
    bool ask(const Client& client) override
    {
        asked.push_back(client);
        return true;
    }
    // Does nothing, so a question stays in asked once put, and its size counts all questions so
    // far, not those still open.
    void withdraw(const std::string&) override {}
    // Hands the queue over and leaves it empty, so an answer is delivered once and not again on a
    // later call.
    std::vector<Answer> takeAnswers(long long) override { return std::exchange(answers, {}); }
};

// Our remote's side of the handshake, as the datagrams carry it.
struct KeyedPhone {
    // The lasting pair: its public key is what the store pins and what the pairing code is
    // computed from.
    KeyPair keys = PairingKeys::newKeyPair();
    // Made once per phone, not per open(), so repeated requests are the same bytes and a kept one
    // is a true replay.
    KeyPair ephemeral = PairingKeys::newKeyPair();
    // Gets its keys in confirmed(), which has to succeed before seal() or openReport() is of use.
    SealedChannel channel;

    // One datagram with two NUL-ended texts: the open request that a phone without keys sends too,
    // then a pair line with the lasting and the ephemeral public key.
    std::string open(uint32_t pcAddress = SELF) const
    {
        std::string text = "open;media;" + ipText(pcAddress) + ";bada phone:" + MAC + ";";
        // Pushed as a char, because a NUL inside a literal would end it there when appended as a C
        // string.
        text.push_back('\0');
        text += "pair;media;" + PairingKeys::keyText(keys.publicKey) + ";" + PairingKeys::keyText(ephemeral.publicKey) +
                ";";
        text.push_back('\0');
        return text;
    }
    // Checks the confirmation's pair line and keys the channel; false when it does not prove the PC's key.
    bool confirmed(const std::string& reply, const Key& pinned)
    {
        // The pair line follows the first NUL. A reply to a phone without keys has no NUL and so
        // confirms nothing.
        const size_t nul = reply.find('\0');
        if (nul == std::string::npos) return false;
        std::vector<std::string> f;
        std::string line = reply.substr(nul + 1), field;
        // The extra semicolon flushes a last field that lacks its own. With one already there it
        // adds an empty field: "pair;media;A;B;C;" gives six, the sixth empty.
        for (char c : line + ";")
            if (c == ';') f.push_back(std::exchange(field, {}));
            else field += c;
        // Tells a confirmation from a waiting reply: "pair;media;A;" splits into only four fields,
        // the last empty, and is refused here.
        if (f.size() < 5 || f[0] != "pair") return false;
        Key service, theirs;
        uint8_t confirm[CONFIRM_BYTES];
        size_t n = 0;
        SessionKeys k;
        // The chain stops at the first failure, so session keys are derived only after both keys
        // have parsed and the service's key equals the pinned one.
        if (!PairingKeys::keyFromText(f[2], service) || service != pinned || !PairingKeys::keyFromText(f[3], theirs) ||
            !PairingKeys::bytesFromText(f[4], confirm, sizeof confirm, n) ||
            !SessionKeys::forPhone(keys, ephemeral, service, theirs, k))
            return false;
        Confirm got{};
        std::copy(confirm, confirm + CONFIRM_BYTES, got.begin());
        // Naming the pinned key is not enough: the confirm bytes must also equal those derived on
        // this side.
        if (!SessionKeys::sameConfirm(got, k.confirm)) return false;
        // Replaced only after the last check, so a refused reply leaves the channel as it was.
        channel = SealedChannel(k);
        return true;
    }
    std::string seal(const std::string& text)
    {
        // Room for the text plus the seal's overhead; the frame is then cut to the length that
        // seal() returns.
        std::string frame(text.size() + SealedChannel::OVERHEAD, '\0');
        frame.resize(channel.seal(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                  reinterpret_cast<uint8_t*>(frame.data()), frame.size()));
        return frame;
    }
    std::string openReport(const Outgoing& o)
    {
        // The plain text is shorter than its frame, so a buffer of the frame's size is enough.
        std::vector<uint8_t> text(o.text.size());
        const long n =
            channel.open(reinterpret_cast<const uint8_t*>(o.text.data()), o.text.size(), text.data(), text.size());
        // A negative length means the frame was refused; the fixed word makes that visible in a
        // failed comparison.
        return n < 0 ? "(dropped)" : std::string(text.begin(), text.begin() + n);
    }
    // "close;media;" with its seal, as the remote ends a keyed session.
    std::string sealedClose()
    {
        // The same words go twice, in clear and sealed. The frame is written as text because its
        // raw bytes could hold a semicolon or a NUL and break the pair line apart.
        const std::string frame = seal("close;media;");
        std::string text = "close;media;";
        text.push_back('\0');
        return text + "pair;media;" +
               PairingKeys::bytesText(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()) + ";";
    }
};

// SetUp() prepares only the folder and the identity. Each test calls start() itself, so that it
// can fill the store on disk beforehand.
class PairingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Named after the running test, so that no test finds phones approved by another.
        folder = zimtest::processScratch() /
                 ("pairing-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Approvals left by an earlier run would let a phone in without a question.
        std::filesystem::remove_all(folder);
        identity->makeEphemeral();
        ASSERT_TRUE(identity->usable());
    }
    void start()
    {
        auto n = std::make_unique<RecordingNotifier>();
        // Taken before the move, since the notifier belongs to approvals afterwards; the pointer
        // is good only while that lives.
        notifier = n.get();
        ApprovalOptions options;
        options.folder = folder.string();
        options.log = [this](const std::string& line) { logged.push_back(line); };
        approvals = std::make_shared<PhoneApprovals>(options, std::move(n));
        approvals->open();
        ServiceConfig config;
        config.approvals = approvals;
        config.identity = identity;
        service = std::make_unique<MediaService>(config, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
        service->tick(10);
    }
    std::vector<Outgoing> discovery(uint32_t from, const std::string& bytes)
    {
        return service->onDiscovery(Peer{from, 6633}, SELF, bytes.data(), bytes.size());
    }
    std::vector<Outgoing> command(uint32_t from, const std::string& bytes, uint16_t port = 6634)
    {
        return service->onCommand(Peer{from, port}, SELF, bytes.data(), bytes.size());
    }
    // A phone asks as a phone does, again a while later: then the owner is asked.
    std::vector<Outgoing> askTwice(uint32_t from, const std::string& bytes)
    {
        discovery(from, bytes);
        service->tick(PhoneApprovals::REPEAT_MIN_MS);
        // Only the second request's replies are returned; those to the first are dropped.
        return discovery(from, bytes);
    }
    // The phone asks, the owner allows, the phone asks again: paired and confirmed.
    void pair(KeyedPhone& phone)
    {
        // ASSERT macros return from the function they stand in, so a failure here ends pair() and
        // not the calling test.
        ASSERT_TRUE(askTwice(PHONE, phone.open()).size() == 1);
        // Expects the first question of the test, so pair() has to come before any other phone
        // asks.
        ASSERT_EQ(notifier->asked.size(), 1u);
        notifier->answers.push_back(Answer{MAC, Verdict::ALLOW, {}});
        // The tick collects the answer; without it the next open would find the phone still
        // waiting.
        service->tick(10);
        std::vector<Outgoing> out = discovery(PHONE, phone.open());
        ASSERT_EQ(out.size(), 1u);
        ASSERT_TRUE(phone.confirmed(out[0].text, identity->keys().publicKey))
            << readable(out[0].text.data(), out[0].text.size());
    }

    std::filesystem::path folder;
    // Shared with the service, so tests can compare replies with the very key it uses.
    std::shared_ptr<ServiceIdentity> identity = std::make_shared<ServiceIdentity>();
    // Not owned, and null until start() has run.
    RecordingNotifier* notifier = nullptr;
    std::shared_ptr<PhoneApprovals> approvals;
    std::unique_ptr<MediaService> service;
    std::vector<std::string> logged;
};

TEST_F(PairingTest, TheOwnerComparesTheCodeOnceAndAllowPinsThePhonesKey)
{
    start();
    KeyedPhone phone;
    std::vector<Outgoing> out = askTwice(PHONE, phone.open());
    // Waiting: our key, so the phone shows the same code; no confirmation.
    ASSERT_EQ(out.size(), 1u);
    // The NUL is added as a char, so the comparison runs on through the pair line.
    EXPECT_EQ(out[0].text, std::string("wait;media;10.0.0.1;") + '\0' + "pair;media;" + identity->publicText() + ";");
    ASSERT_EQ(notifier->asked.size(), 1u);
    // Computed here from the two public keys, the phone's first, as the phone can do once the
    // waiting reply has given it the service's key.
    EXPECT_EQ(notifier->asked[0].code, PairingKeys::pairingCode(phone.keys.publicKey, identity->keys().publicKey));
    EXPECT_EQ(notifier->asked[0].key, PairingKeys::keyText(phone.keys.publicKey));
    const std::string body = DesktopNotifier::bodyFor(notifier->asked[0]);
    EXPECT_NE(body.find("Code " + notifier->asked[0].code + ": compare with the phone"), std::string::npos) << body;
    EXPECT_EQ(body.find(notifier->asked[0].key), std::string::npos) << "no key in the question";

    notifier->answers.push_back(Answer{MAC, Verdict::ALLOW, {}});
    service->tick(10);
    const Client* stored = approvals->store().findApproved(MAC);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->key, PairingKeys::keyText(phone.keys.publicKey));

    out = discovery(PHONE, phone.open());
    ASSERT_EQ(out.size(), 1u);
    // rfind at position 0 can match only at the start, so this is a prefix test; what follows
    // differs with the keys of each run.
    EXPECT_EQ(out[0].text.rfind("connect;media;10.0.0.1;6634;", 0), 0u);
    ASSERT_TRUE(phone.confirmed(out[0].text, identity->keys().publicKey));
    // A confirmation that another key signed is not taken for the PC's.
    KeyedPhone copy = phone;
    EXPECT_FALSE(copy.confirmed(out[0].text, PairingKeys::newKeyPair().publicKey));

    // The keys are the session's from the first sealed frame on, and everything in it is sealed.
    EXPECT_FALSE(service->isKeyed(PHONE));
    EXPECT_TRUE(command(PHONE, "media.init 10.0.0.1").empty()) << "no plain command counts in it";
    out = command(PHONE, phone.seal("media.init 10.0.0.1"));
    EXPECT_TRUE(service->isKeyed(PHONE));
    ASSERT_FALSE(out.empty());
    for (const Outgoing& o : out) {
        EXPECT_TRUE(o.sealed);
        EXPECT_EQ(o.text.find("media."), std::string::npos) << "no report in clear";
    }
    // Opening the report shows that both ends derived matching keys, not just that the bytes look
    // scrambled.
    EXPECT_EQ(phone.openReport(out[0]).rfind("media.app ", 0), 0u);
    EXPECT_EQ(notifier->asked.size(), 1u) << "asked once";
}

TEST_F(PairingTest, CopiesForgeriesAndReplaysOfAPairedPhoneGetNothing)
{
    start();
    KeyedPhone phone;
    pair(phone);
    const std::string firstOpen = phone.open();
    ASSERT_FALSE(command(PHONE, phone.seal("media.init 10.0.0.1")).empty());
    // Sealed once and kept, so the identical frame can be sent again below; sealing the text anew
    // makes a fresh frame that is accepted.
    const std::string next = phone.seal("media.next");
    const int track = service->player().current();
    command(PHONE, next);
    // The track number is the witness: this command moves it by one, and it must stay at track + 1
    // through all the rows below.
    ASSERT_EQ(service->player().current(), track + 1);

    const struct {
        const char* name;
        uint32_t from;
        bool onDiscovery;
        std::string bytes;
    } attacks[] = {
        {"the MAC text copied, from another host", ATTACKER, true, "open;media;10.0.0.1;bada phone:" + MAC + ";"},
        {"the MAC text copied, from the phone's address", PHONE, true, "open;media;10.0.0.1;bada phone:" + MAC + ";"},
        {"a plain command from the phone's address and port", PHONE, false, "media.next"},
        {"a plain close on the command port", PHONE, false, "media.close"},
        {"a plain close on the discovery port", PHONE, true, "close;media;"},
        {"the sealed command replayed", PHONE, false, next},
        {"the sealed command from another host", ATTACKER, false, next},
        {"the open request replayed from the phone's address", PHONE, true, firstOpen},
    };
    // The rows run one after another against the same session, so each also shows that those
    // before it left the session intact.
    for (const auto& a : attacks) {
        SCOPED_TRACE(a.name);
        std::vector<Outgoing> out = a.onDiscovery ? discovery(a.from, a.bytes) : command(a.from, a.bytes);
        // At most the word that it has no session, as any stranger's command gets.
        for (const Outgoing& o : out)
            if (o.to.address == ATTACKER) {
                EXPECT_EQ(o.text, "close;media;");
            }
        EXPECT_EQ(service->player().current(), track + 1);
        EXPECT_TRUE(service->isKeyed(PHONE));
        EXPECT_FALSE(service->isOpen(ATTACKER));
    }
    EXPECT_EQ(notifier->asked.size(), 1u) << "the owner was not asked again";

    // The phone carries on, and its sealed close ends the session.
    command(PHONE, phone.seal("media.next"));
    // One step for the first command and one for this: the refused frames neither moved the player
    // nor kept the phone's next frame from being accepted.
    EXPECT_EQ(service->player().current(), track + 2);
    discovery(PHONE, phone.sealedClose());
    EXPECT_FALSE(service->isOpen(PHONE)) << service->lastDrop();
}

TEST_F(PairingTest, APhoneWithoutKeysIsServedAsBeforeAndMarkedNotVerified)
{
    start();
    std::vector<Outgoing> out = askTwice(PHONE, "open;media;10.0.0.1;bada phone:" + MAC + ";");
    ASSERT_EQ(notifier->asked.size(), 1u);
    EXPECT_TRUE(notifier->asked[0].key.empty());
    EXPECT_NE(DesktopNotifier::bodyFor(notifier->asked[0]).find("not verified: MAC text only"), std::string::npos)
        << DesktopNotifier::bodyFor(notifier->asked[0]);
    notifier->answers.push_back(Answer{MAC, Verdict::ALLOW, {}});
    service->tick(10);
    out = discovery(PHONE, "open;media;10.0.0.1;bada phone:" + MAC + ";");
    ASSERT_EQ(out.size(), 1u);
    // Compared whole, not by prefix: a phone without keys must get no pair line.
    EXPECT_EQ(out[0].text, "connect;media;10.0.0.1;6634;");
    out = command(PHONE, "media.init 10.0.0.1");
    ASSERT_FALSE(out.empty());
    EXPECT_FALSE(out[0].sealed);
    EXPECT_EQ(out[0].text.rfind("media.app ", 0), 0u);
    EXPECT_FALSE(service->isKeyed(PHONE));
}

TEST_F(PairingTest, AMacTextApprovedFromTheCommandLinePinsTheFirstKeyItComesWith)
{
    {
        // The block ends this store before start() opens the same folder, so the service learns of
        // the approval from disk.
        ApprovalStore store(folder.string());
        ASSERT_TRUE(store.load());
        // The key is left unset, so the approval rests on the MAC text alone until a phone brings
        // a key.
        Client c;
        c.kind = ApprovalStore::KIND_PHONE;
        c.id = MAC;
        ASSERT_TRUE(store.approve(c));
    }
    start();
    KeyedPhone phone;
    // A single request is enough, as the phone is already approved and nobody has to be asked.
    std::vector<Outgoing> out = discovery(PHONE, phone.open());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(phone.confirmed(out[0].text, identity->keys().publicKey));
    EXPECT_TRUE(notifier->asked.empty());
    // From now on that MAC text needs that key.
    KeyedPhone other;
    // Another key under the same MAC text gets no reply at all, not even the waiting one, and
    // raises no question.
    EXPECT_TRUE(discovery(ATTACKER, other.open()).empty());
    EXPECT_TRUE(discovery(ATTACKER, "open;media;10.0.0.1;bada phone:" + MAC + ";").empty());
    EXPECT_TRUE(notifier->asked.empty());
}

}  // namespace

namespace {

std::string listed(ApprovalStore& store)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ApprovalCommands::run({"phones"}, store, out, stderr);
    // The stream sets text and size only on a flush or close, so it is closed before they are
    // read.
    std::fclose(out);
    std::string s(text, size);
    // The buffer is the caller's to free, and s already holds a copy.
    std::free(text);
    return s;
}

TEST_F(PairingTest, PhonesSaysWhichArePairedByKeyAndShowsNoKey)
{
    start();
    KeyedPhone phone;
    pair(phone);
    askTwice(0x0a000003, "open;media;10.0.0.1;bada phone:02:00:00:00:00:0c;");
    // One question from pair() and one for the second phone, which has its own MAC text and so its
    // own entry.
    ASSERT_EQ(notifier->asked.size(), 2u);
    notifier->answers.push_back(Answer{"02:00:00:00:00:0c", Verdict::ALLOW, {}});
    service->tick(10);
    // A second store on the same folder, so the list is made from what was saved, not from the
    // service's memory.
    ApprovalStore store(folder.string());
    ASSERT_TRUE(store.load());
    const std::string text = listed(store);
    const size_t keyed = text.find(MAC), plain = text.find("02:00:00:00:00:0c");
    ASSERT_NE(keyed, std::string::npos) << text;
    ASSERT_NE(plain, std::string::npos) << text;
    // Cut from the MAC to the end of its line, so the words are found in this phone's entry and
    // not in the other's.
    EXPECT_NE(text.substr(keyed, text.find('\n', keyed) - keyed).find("paired by key"), std::string::npos) << text;
    EXPECT_NE(text.substr(plain, text.find('\n', plain) - plain).find("MAC text only (not verified)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(PairingKeys::keyText(phone.keys.publicKey)), std::string::npos) << "no key on the screen";
}

TEST(ServiceIdentity, MadeOnceKeptPrivateAndNeverOverwritten)
{
    const std::filesystem::path folder = zimtest::processScratch() / "identity" / "zim-media-service";
    // Removes the parent as well, so the first load() has to make the folder along with the key.
    std::filesystem::remove_all(folder.parent_path());
    ServiceIdentity first, again;
    ASSERT_TRUE(first.load(folder.string())) << first.error();
    // The mask keeps just the permission bits, which must be exactly read and write for the owner,
    // 0600.
    EXPECT_EQ(std::filesystem::status(folder / "key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(again.load(folder.string())) << again.error();
    // The second load() must read the stored key; had it made a new one, phones that pinned the
    // first would refuse it.
    EXPECT_EQ(again.keys().publicKey, first.keys().publicKey);

    // A damaged key file is left as it is, and pairing is off (no new key silently replaces it).
    std::ofstream(folder / "key") << "not a key\n";
    // The stream above was a temporary, closed at the end of its statement, so the bad text is on
    // disk before this object loads it.
    ServiceIdentity damaged;
    EXPECT_FALSE(damaged.load(folder.string()));
    EXPECT_FALSE(damaged.usable());
    EXPECT_NE(damaged.error().find("holds no key"), std::string::npos) << damaged.error();
    std::ifstream in(folder / "key");
    std::string line;
    std::getline(in, line);
    // getline drops the newline, so the text is compared without it.
    EXPECT_EQ(line, "not a key");
}

}  // namespace
