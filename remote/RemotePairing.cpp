/*
 * Ties the client's keys to the settings registry. setUp loads or makes the key pair and leaves
 * the client a lookup, which reads the entries pin writes. Both name an entry through pinSetting,
 * so after a change there the keys already pinned are no longer found.
 */
#include "remote/RemotePairing.h"

#include <string>

#include "app/bApp.h"
#include "platform/security/PairingKeys.h"

using Osp::Base::String;
using Osp::Security::Key;
using Osp::Security::KeyPair;
using Osp::Security::PairingKeys;

namespace {

const char* const SETTING_KEY = "pairing-key";  // the secret half; the public one follows from it

String pinSetting(const Osp::Net::Ip4Address& host)
{
    String name("pairing-pc-");
    name.Append(host.ToString());
    return name;
}

}  // namespace

void RemotePairing::setUp(c4Client& client)
{
    if (!app || !PairingKeys::ready()) return;
    KeyPair keys;
    const std::string stored = app->regGetS(String(SETTING_KEY), String()).ToLatin1();
    if (!PairingKeys::fromSecretText(stored, keys)) {
        keys = PairingKeys::newKeyPair();
        // A pair that could not be saved is not used: the next start would make another, so the
        // client gets neither identity nor lookup.
        if (!app->regSetS(String(SETTING_KEY), String(PairingKeys::secretText(keys).c_str()))) return;
    }
    client.setIdentity(keys);
    client.pinned = [](const Osp::Net::Ip4Address& host, Key& key) {
        // Runs when the client calls it, possibly long after setUp's own test of app.
        if (!app) return false;
        return PairingKeys::keyFromText(app->regGetS(pinSetting(host), String()).ToLatin1(), key);
    };
}

void RemotePairing::pin(const c4Client& client)
{
    if (!app || !client.keyed() || client.offerHost().IsAny()) return;
    const String text(PairingKeys::keyText(client.serviceKey()).c_str());
    // An unchanged key is not written again.
    if (app->regGetS(pinSetting(client.offerHost()), String()) != text)
        app->regSetS(pinSetting(client.offerHost()), text);
}

String RemotePairing::titleText(const c4Client& client)
{
    String text;
    if (!client.pairingCode().IsEmpty()) {
        text = String("compare with the PC: ");
        text.Append(client.pairingCode());
    }
    if (!client.keyWarning().IsEmpty()) {
        if (!text.IsEmpty()) text.Append(u'\n');
        text.Append(client.keyWarning());
    }
    return text;
}
