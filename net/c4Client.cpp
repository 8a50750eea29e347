#include "net/c4Client.h"

#include "net/bEventNames.h"
#include "platform/base/Number.h"
#include "platform/net/Ip4Address.h"
#include "platform/net/LocalService.h"
#include "platform/system/SystemTime.h"

using namespace Osp::Base;
using Osp::Net::Ip4Address;
using Osp::Security::Key;
using Osp::Security::PairingKeys;
using Osp::Security::SealedChannel;
using Osp::Security::SessionKeys;

static const char16_t* const BROADCAST = u"255.255.255.255";
static const Osp::Net::Ip4Address LOOPBACK(0x7F000001u);  // this PC, where a local service is asked

// An optional sign and at least one digit, of any length.
static bool isDecimal(const String& s)
{
    int i = s.GetLength() > 0 && (s[0] == u'-' || s[0] == u'+') ? 1 : 0;
    if (i >= s.GetLength()) return false;
    for (; i < s.GetLength(); ++i)
        if (s[i] < u'0' || s[i] > u'9') return false;
    return true;
}

static long long now()
{
    long long t = 0;
    Osp::System::SystemTime::GetTicks(t);
    return t;
}

c4Client::c4Client() { m_wifi.Construct(*this); }

void c4Client::openPort()
{
    // Beside a service on this PC the discovery port is the service's: holding
    // it too would take the datagrams meant for it (other phones' open
    // requests among them). Any free port hears the offers, which answer the
    // search's sender, and the local service is asked over loopback.
    m_besideService = Osp::Net::LocalService::ClaimsPort(m_udpPort);
    m_net.open(String(), true, true, m_udpPort, m_besideService ? 0 : m_udpPort);
}

void c4Client::init(int udpPort)
{
    m_udpPort = udpPort;
    m_net.setCallback(this);
    if (!wifiON()) return;
    openPort();
    m_net.write(String("whois;"), true);
}

bool c4Client::wifiON() const { return m_wifi.IsActivated(); }

bool c4Client::wifiActivate()
{
    bool wasOn = wifiON();
    if (IsFailed(m_wifi.Activate())) return false;
    // Only a request that was taken means we switched it on; a refused one
    // must not make done() switch off a radio the user turns on later.
    if (!wasOn) m_wifiSwitchedOn = true;
    return true;
}

// "<keyword>;<service name>;", the search and close messages.
static String nameMessage(const char* keyword, const String& name)
{
    String message(keyword);
    message.Append(u';');
    message.Append(name);
    message.Append(u';');
    return message;
}

bool c4Client::search(const String& name)
{
    const String message = nameMessage("search", name);
    m_state = STATE_SEARCHING;
    m_name = name;
    endRound();
    m_roundFromSearch = true;
    // A service started on this PC since the port was opened: leave it its port.
    if (!m_net.opened() || (!m_besideService && Osp::Net::LocalService::ClaimsPort(m_udpPort))) openPort();
    m_net.setIP(BROADCAST);
    bool sent = m_net.write(message, true);
    const bool first = !m_searched;
    m_searched = true;
    auto unicast = [&](const Ip4Address& host) {
        m_net.setIP4(host.GetAddress());
        sent = m_net.write(message, true) || sent;
    };
    if (m_besideService) unicast(LOOPBACK);
    if (!m_serviceHost.IsAny()) unicast(m_serviceHost);
    if (first && !m_lastHost.IsAny() && m_lastHost != m_serviceHost) unicast(m_lastHost);
    // Offers may come back from anywhere; each open request sets its own destination.
    m_net.setIP(BROADCAST);
    return sent;
}

void c4Client::endRound()
{
    m_candidateCount = 0;
    m_roundFromSearch = false;
    m_pending.waiting = false;
    // A new round's open requests carry a new ephemeral key.
    if (m_hasIdentity) m_ephemeral = PairingKeys::newKeyPair();
}

void c4Client::setIdentity(const Osp::Security::KeyPair& keys)
{
    m_identity = keys;
    m_hasIdentity = true;
    m_ephemeral = PairingKeys::newKeyPair();
}

void c4Client::tick()
{
    if (m_state != STATE_OPENING) return;
    const long long t = now();
    if (t - m_roundStartedAt >= OPEN_TIMEOUT_MS) {
        search(m_name);
        return;
    }
    for (int i = 0; i < m_candidateCount; ++i)
        if (t - m_candidates[i].sentAt >= OPEN_RETRY_MS) sendRequest(m_candidates[i]);
}

void c4Client::sessionLost()
{
    if (m_state < STATE_OPENING) return;
    m_keyed = false;
    m_channel.reset();
    m_net.setIP(BROADCAST);
    m_state = STATE_SEARCHING;
    endRound();
    callback(u"peer_close", &m_name);
}

void c4Client::close()
{
    if (m_state == STATE_SEARCHING) return;
    const String message = nameMessage("close", m_name);
    if (m_state == STATE_OPENING && asked(sender())) {
        // Any of the hosts asked may have opened a session already.
        for (int i = 0; i < m_candidateCount; ++i) {
            m_net.setIP4(m_candidates[i].host.GetAddress());
            m_net.write(message, true);
        }
    } else if (m_keyed && m_channel.keyed()) {
        // The close of a sealed session carries its seal: anyone can send the plain one.
        const std::string plain = message.ToLatin1();
        uint8_t frame[64];
        const size_t n =
            m_channel.seal(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), frame, sizeof frame);
        String sealed = message;
        sealed.Append(u'\0');
        sealed.Append(String(("pair;" + m_name.ToLatin1() + ";" + PairingKeys::bytesText(frame, n) + ";").c_str()));
        m_net.write(sealed, true);
    } else {
        m_net.write(message, true);
    }
    m_state = STATE_CLOSED;
    m_keyed = false;
    m_channel.reset();
    endRound();
}

void c4Client::done()
{
    close();
    m_net.close();
    if (m_wifiSwitchedOn) m_wifi.Deactivate();
}

void c4Client::onCallback(const String& name, bCaller* caller, void* data)
{
    if (bEventNames::is(name, bEventNames::socketReceive())) {
        if (!caller) return;
        m_semaphore.lock();
        static_cast<bNetPort*>(caller)->readStrings();
        // A confirmation that no pair line followed.
        if (m_pending.waiting) finishConfirm();
        m_semaphore.unlock();
    } else if (bEventNames::is(name, bEventNames::socketString())) {
        if (data) handleLine(*static_cast<const String*>(data));
    }
}

// The port keeps the sender as a number beside its text: nothing to parse.
Ip4Address c4Client::sender() const { return m_net.m_peerIP.IsEmpty() ? Ip4Address() : m_net.peerAddress(); }

bool c4Client::preferred(const Ip4Address& host) const
{
    if (m_besideService && host == LOOPBACK) return true;
    return !host.IsAny() && (host == m_lastHost || host == m_serviceHost || host == m_offerHost);
}

bool c4Client::lockedToSession() const
{
    return m_state == STATE_CONNECTED || (m_state == STATE_OPENING && !m_roundFromSearch);
}

const c4Client::Candidate* c4Client::candidateAt(const Ip4Address& host) const
{
    for (int i = 0; i < m_candidateCount; ++i)
        if (m_candidates[i].host == host) return &m_candidates[i];
    return nullptr;
}

void c4Client::sendRequest(Candidate& c)
{
    m_net.setIP4(c.host.GetAddress());
    m_net.write(c.request, true);
    c.sentAt = now();
}

void c4Client::ask(const Ip4Address& host, const Ip4Address& from, const String& request)
{
    if (m_state != STATE_OPENING) m_roundStartedAt = now();
    Candidate& c = m_candidates[m_candidateCount++];
    c.host = host;
    c.sender = from;
    c.request = request;
    sendRequest(c);
    m_state = STATE_OPENING;
}

void c4Client::handleLine(const String& line)
{
    String s = line;
    s.Append(u';');
    // Four fields for the session's words; the pair line has five.
    String field[5];
    int start = 0;
    for (int f = 0; f < 5; ++f) {
        int end = -1;
        if (start > s.GetLength() || IsFailed(s.IndexOf(u';', start, end))) break;
        field[f] = s.Mid(start, end - start);
        start = end + 1;
    }
    if (field[1] != m_name) return;
    const bool pair = field[0].EqualsIgnoreCase(u"pair");
    // The line after a confirmation that is not its pair line: the confirmation came without one.
    if (m_pending.waiting && !pair) finishConfirm();
    if (pair) {
        onPairLine(field);
        return;
    }
    if (field[0].EqualsIgnoreCase(u"server")) onOffer(field[1], field[2]);
    if (field[0].EqualsIgnoreCase(u"connect") && m_state != STATE_CONNECTED) onConfirm(field[2], field[3]);
    if (field[0].EqualsIgnoreCase(u"close") && m_state > STATE_SEARCHING) onEnd();
    // Our service's word on an open request it holds for its owner (a service
    // that does not say so just stays silent): heard only from a host asked.
    if (m_state == STATE_OPENING && asked(sender())) {
        if (field[0].EqualsIgnoreCase(u"wait")) callback(bEventNames::peerWait(), &m_name);
        if (field[0].EqualsIgnoreCase(u"denied")) callback(bEventNames::peerDenied(), &m_name);
    }
}

bool c4Client::asked(const Ip4Address& from) const
{
    if (from.IsAny()) return false;
    for (int i = 0; i < m_candidateCount; ++i)
        if (m_candidates[i].host == from || m_candidates[i].sender == from) return true;
    return false;
}

void c4Client::onOffer(const String& name, const String& address)
{
    const Ip4Address from = sender();
    const Ip4Address host(address);  // an empty or bad field gives 0.0.0.0
    // This PC's own service, offered over the LAN too, is asked over loopback
    // only: one session, and the owner is not asked about his own remote.
    // (A loopback address is where a service bound to it is reached: never skipped.)
    if (m_besideService && !host.IsLoopback() && Osp::Net::LocalService::IsOwnAddress(host.GetAddress())) return;
    if (lockedToSession()) {
        // During a session only its own host may offer, and only now and then.
        if (m_offerHost.IsAny() || from != m_offerHost || now() - m_lastOpenAt < OPEN_INTERVAL_MS) return;
        endRound();
    } else {
        // One request per offering host and per address in a round: a flood of
        // offers is never answered in kind. Its retries cover lost datagrams.
        for (int i = 0; i < m_candidateCount; ++i)
            if (m_candidates[i].sender == from || m_candidates[i].host == host) return;
        const int limit = preferred(host) ? static_cast<int>(m_candidates.size()) : MAX_CANDIDATES;
        if (m_candidateCount >= limit) return;
        if (m_state != STATE_OPENING) m_roundFromSearch = true;
    }
    String request;
    request.Format(512, "open;%S;%S;%s:%S;", name.GetPointer(), m_net.m_peerIP.GetPointer(), "bada phone",
                   (m_mac.IsEmpty() ? m_wifi.GetMacAddress() : m_mac).GetPointer());
    if (m_hasIdentity) {
        // Our keys on a line of their own: a service without keys reads the open line as ever.
        request.Append(u'\0');
        const std::string pair = "pair;" + name.ToLatin1() + ";" + PairingKeys::keyText(m_identity.publicKey) + ";" +
                                 PairingKeys::keyText(m_ephemeral.publicKey) + ";";
        request.Append(String(pair.c_str()));
    }
    if (preferred(from)) m_lastOpenAt = now();
    ask(host, from, request);
}

void c4Client::onConfirm(const String& address, const String& portField)
{
    const Ip4Address from = sender();
    // Session messages only count from a host an open request went to.
    if (from.IsAny() || (from != m_offerHost && !candidateAt(from))) return;
    // A port no socket can use, or no number at all, is not a confirmation:
    // it would open a session nothing can reach.
    long long port = 0;
    if (!isDecimal(portField) || IsFailed(Long::Parse(portField, port)) || port < 1 || port > 65535) return;
    // Beside a service, this PC's own comes first: another PC's confirmation
    // counts only once the loopback request had its moment to be answered.
    if (m_besideService && from != LOOPBACK && m_state == STATE_OPENING)
        if (const Candidate* own = candidateAt(LOOPBACK); own && now() - own->sentAt < OPEN_RETRY_MS) return;
    if (m_hasIdentity) {
        // Our service's pair line follows in the same datagram; whether it came is known after it.
        m_pending.waiting = true;
        m_pending.from = from;
        m_pending.address = address.IsEmpty() ? m_net.m_peerIP : address;
        m_pending.port = static_cast<int>(port);
        return;
    }
    m_serverPort = static_cast<int>(port);
    m_serverIP = address.IsEmpty() ? m_net.m_peerIP : address;
    m_offerHost = from;
    raiseOpen();
}

void c4Client::raiseOpen()
{
    m_net.setIP4(m_offerHost.GetAddress());  // the close message goes straight there
    endRound();
    m_state = STATE_CONNECTED;
    callback(bEventNames::peerOpen(), &m_name);
}

void c4Client::finishConfirm()
{
    // A plain confirmation: a service without keys, served as before, unless
    // this address proved a key before (then the confirmation is anyone's).
    m_pending.waiting = false;
    Key pin{};
    if (pinned && pinned(m_pending.from, pin)) {
        m_keyWarning = String("the PC at ");
        m_keyWarning.Append(m_pending.from.ToString());
        m_keyWarning.Append(String(" no longer proves its key"));
        return;
    }
    m_keyed = false;
    m_channel.reset();
    m_serverPort = m_pending.port;
    m_serverIP = m_pending.address;
    m_offerHost = m_pending.from;
    raiseOpen();
}

void c4Client::onPairLine(const String (&field)[5])
{
    const Ip4Address from = sender();
    if (!m_hasIdentity || from.IsAny() || (from != m_offerHost && !candidateAt(from))) return;
    Key service{};
    if (!PairingKeys::keyFromText(field[2].ToLatin1(), service)) return;
    Key pin{};
    const bool known = pinned && pinned(from, pin);
    if (known && pin != service) {
        m_keyWarning = String("the PC at ");
        m_keyWarning.Append(from.ToString());
        m_keyWarning.Append(String(" shows another key: compare the code"));
    }
    if (!known || pin != service) m_code = String(PairingKeys::pairingCode(m_identity.publicKey, service).c_str());
    if (!m_pending.waiting || m_pending.from != from) return;  // the owner is asked: the code is shown
    // A pinned address with another key is not trusted on its word: no
    // session until its pin is dropped (the warning says why).
    if (known && pin != service) {
        m_pending.waiting = false;
        return;
    }
    Key ephemeral{};
    uint8_t confirm[Osp::Security::CONFIRM_BYTES];
    size_t length = 0;
    SessionKeys keys;
    if (!PairingKeys::keyFromText(field[3].ToLatin1(), ephemeral) ||
        !PairingKeys::bytesFromText(field[4].ToLatin1(), confirm, sizeof confirm, length) || length != sizeof confirm ||
        !SessionKeys::forPhone(m_identity, m_ephemeral, service, ephemeral, keys))
        return;
    Osp::Security::Confirm got{};
    std::copy(confirm, confirm + sizeof confirm, got.begin());
    if (!SessionKeys::sameConfirm(got, keys.confirm)) return;  // not the holder of that key: no session
    m_pending.waiting = false;
    m_channel = SealedChannel(keys);
    m_keyed = true;
    m_serviceKey = service;
    m_code.Clear();
    m_keyWarning.Clear();
    m_serverPort = m_pending.port;
    m_serverIP = m_pending.address;
    m_offerHost = from;
    raiseOpen();
}

void c4Client::onEnd()
{
    const Ip4Address from = sender();
    const bool fromSession = !from.IsAny() && (from == m_offerHost || candidateAt(from));
    if (!fromSession || (m_state == STATE_CONNECTED && from != m_offerHost)) return;
    m_net.setIP(BROADCAST);
    m_state = STATE_SEARCHING;
    endRound();
    callback(bEventNames::peerClose(), &m_name);
}

void c4Client::OnWifiActivated(result) {}

void c4Client::OnWifiConnected(const String&, result)
{
    openPort();
    m_net.write(String("whois;"), true);
    search(m_name);  // with the unicast searches too
}

void c4Client::OnWifiDeactivated(result) { wifiLost(); }

void c4Client::OnWifiDisconnected() { wifiLost(); }

void c4Client::wifiLost()
{
    m_net.close();
    m_state = STATE_SEARCHING;
    endRound();
    callback(bEventNames::peerClose(), &m_name);
}

void c4Client::OnWifiRssiChanged(long) {}

void c4Client::OnWifiScanCompletedN(Collection::ArrayList* bssInfos, result)
{
    if (bssInfos) bssInfos->RemoveAll(true);
    delete bssInfos;
}
