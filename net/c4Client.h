#pragma once
// Finds the named service on the Wi-Fi network and negotiates a session:
// search broadcast, offer ("server"), open request, confirmation ("connect"),
// end ("close"). Raises "peer_open" (m_serverIP and m_serverPort are then
// valid) and "peer_close", both with data = the service name (a const String*);
// and, when a host asked answers "wait" or "denied" (it holds the request for
// its owner, or the owner said no), "peer_wait" or "peer_denied".
//
// Each search starts a round: every host that offers in it is asked (one open
// request per offering host and per named address, at most MAX_CANDIDATES
// hosts, the remembered and the user's service host always), and the first
// confirmation from a host that was asked opens the session. So a stranger's
// offers, at any rate and naming any address, cost the real service nothing
// but a slot. An unanswered open request is repeated every OPEN_RETRY_MS, as
// datagrams get lost; after OPEN_TIMEOUT_MS the round ends with a new search.
//
// Session messages ("connect", "close") count only from a host an open request
// went to, and a confirmation's port must be a number in 1..65535: otherwise
// any host on the network could end or take over a session. While a session
// is open (STATE_CONNECTED), only its own host may offer again, at most once
// per OPEN_INTERVAL_MS; offers from anyone else are ignored until the next
// search.

#include <array>
#include <functional>

#include "net/bCallback.h"
#include "net/bCaller.h"
#include "net/bNetPort.h"
#include "net/bSemaphore.h"
#include "platform/base/String.h"
#include "platform/net/IWifiManagerEventListener.h"
#include "platform/net/Ip4Address.h"
#include "platform/net/WifiManager.h"
#include "platform/security/PairingKeys.h"
#include "platform/security/SealedChannel.h"

class c4Client : public bCallback, public bCaller, public Osp::Net::Wifi::IWifiManagerEventListener {
public:
    // The session state (m_state).
    enum State { STATE_CLOSED = -1, STATE_SEARCHING = 0, STATE_OPENING = 1, STATE_CONNECTED = 2 };
    // A round of open requests ends, unconfirmed, with a new search after this.
    static constexpr long long OPEN_TIMEOUT_MS = 3000;
    // An unanswered open request goes out again after this.
    static constexpr long long OPEN_RETRY_MS = 1000;
    // The session's host may offer again at most this often.
    static constexpr long long OPEN_INTERVAL_MS = 1000;
    // Offering hosts asked per round, besides the remembered and the user's host.
    static constexpr int MAX_CANDIDATES = 4;

    c4Client();
    ~c4Client() override = default;
    c4Client(const c4Client&) = delete;
    c4Client& operator=(const c4Client&) = delete;

    // Discovery port number (6633 in the system); sends "whois;" when Wi-Fi is on.
    void init(int udpPort);
    bool wifiON() const;
    // Asks the platform to switch Wi-Fi on; true when the request was accepted.
    bool wifiActivate();
    // Broadcasts the search, and sends it unicast to the user's service host
    // and, on the first search only, to the last host that confirmed. Starts a
    // new round: open requests still unanswered are given up. True when any
    // of the searches went out.
    bool search(const Osp::Base::String& name);
    // Called regularly (the form's timer): repeats unanswered open requests,
    // and ends a round unconfirmed for OPEN_TIMEOUT_MS with a new search.
    void tick();
    // The session's service can no longer be reached: back to searching and
    // "peer_close", as when the service ends the session.
    void sessionLost();
    // Ends the session from this side ("close;<name>;"), unless searching.
    void close();
    bool connected() const { return m_state == STATE_CONNECTED; }
    // close(), close the port, and switch Wi-Fi off again if this client switched it on.
    void done();

    // The service host the user named, and the one that confirmed last time:
    // both get searches unicast and are always asked when they offer. Any
    // (0.0.0.0): none.
    void setServiceHost(const Osp::Net::Ip4Address& host) { m_serviceHost = host; }
    void setLastHost(const Osp::Net::Ip4Address& host) { m_lastHost = host; }
    // The MAC text the open requests name; empty: the Wi-Fi's own.
    void setMac(const Osp::Base::String& mac) { m_mac = mac; }
    Osp::Base::String deviceMac() const { return m_wifi.GetMacAddress(); }  // empty when the device has none
    // A media service runs on this PC: its ports are left to it (the command
    // port too is bound to a free port) and it is asked over loopback first.
    bool besideService() const { return m_besideService; }
    // The host the open session's request went to; Any before the first session.
    const Osp::Net::Ip4Address& offerHost() const { return m_offerHost; }
    // Hosts asked in the open round (each once, however often it offered).
    int candidateCount() const { return m_candidateCount; }

    // Pairing by key with our own service. With a key pair set, every open
    // request carries a line of its own after the open line,
    // "pair;<name>;<our key>;<ephemeral key>;", which a service without keys
    // skips. Our service answers with "pair;<name>;<its key>;" while its
    // owner decides (pairingCode() is then the six digits to compare), and
    // with "pair;<name>;<its key>;<ephemeral key>;<confirmation>;" after the
    // confirmation line: the session is then sealed (keyed(), m_channel).
    // A service that answers with neither is served as before, unless its
    // address has a pinned key: then its plain confirmation is refused and
    // keyWarning() says so. Pins are looked up through `pinned`.
    void setIdentity(const Osp::Security::KeyPair& keys);
    std::function<bool(const Osp::Net::Ip4Address& host, Osp::Security::Key& key)> pinned;
    bool keyed() const { return m_keyed; }
    const Osp::Security::Key& serviceKey() const { return m_serviceKey; }
    // "123456" while a service that does not know us yet is asked; empty otherwise.
    const Osp::Base::String& pairingCode() const { return m_code; }
    // A service at a pinned address showed another key, or none: empty when not.
    const Osp::Base::String& keyWarning() const { return m_keyWarning; }
    // The session's sealed channel; the command port seals with it too (one counter).
    Osp::Security::SealedChannel m_channel;

    void onCallback(const Osp::Base::String& name, bCaller* caller, void* data) override;

    void OnWifiActivated(result r) override;
    void OnWifiConnected(const Osp::Base::String& ssid, result r) override;
    void OnWifiDeactivated(result r) override;
    void OnWifiDisconnected() override;
    void OnWifiRssiChanged(long rssi) override;
    void OnWifiScanCompletedN(Osp::Base::Collection::ArrayList* bssInfos, result r) override;

    bNetPort m_net{1001};
    Osp::Base::String m_name;
    Osp::Base::String m_serverIP;
    int m_serverPort = 0;
    int m_udpPort = 0;
    int m_state = STATE_CLOSED;
    bSemaphore m_semaphore;
    Osp::Net::Wifi::WifiManager m_wifi;
    Osp::Base::String m_mac;
    bool m_wifiSwitchedOn = false;
    // A media service runs on this PC: the discovery socket is on a free port
    // and searches also go to it over loopback.
    bool m_besideService = false;

private:
    // One host asked in the open round.
    struct Candidate {
        Osp::Net::Ip4Address host;    // where the open request goes (the offer's address field)
        Osp::Net::Ip4Address sender;  // who offered it
        Osp::Base::String request;
        long long sentAt = 0;
    };

    void handleLine(const Osp::Base::String& line);
    void onPairLine(const Osp::Base::String (&field)[5]);
    // A confirmation waits for the end of its datagram when a pair line may follow.
    void finishConfirm();
    void raiseOpen();
    void onOffer(const Osp::Base::String& name, const Osp::Base::String& address);
    void onConfirm(const Osp::Base::String& address, const Osp::Base::String& port);
    void onEnd();
    bool preferred(const Osp::Net::Ip4Address& host) const;
    // A round of open requests for the session's own host only (it offered
    // again during a session) rather than for whoever answers a search.
    bool lockedToSession() const;
    const Candidate* candidateAt(const Osp::Net::Ip4Address& host) const;
    // Whether this round sent an open request to (or on the offer of) this host.
    bool asked(const Osp::Net::Ip4Address& from) const;
    void ask(const Osp::Net::Ip4Address& host, const Osp::Net::Ip4Address& sender, const Osp::Base::String& request);
    void sendRequest(Candidate& c);
    void endRound();
    Osp::Net::Ip4Address sender() const;
    void openPort();
    void wifiLost();  // the port closes and the receiver hears "peer_close"

    std::array<Candidate, MAX_CANDIDATES + 2> m_candidates{};  // + the two preferred hosts
    int m_candidateCount = 0;
    long long m_roundStartedAt = 0;  // device ticks of the round's first open request
    bool m_roundFromSearch = false;  // open to any host: not a session's re-offer
    long long m_lastOpenAt = 0;      // device ticks of the last open request to a session host
    bool m_searched = false;         // a search went out since construction
    Osp::Net::Ip4Address m_offerHost;
    Osp::Net::Ip4Address m_serviceHost;  // set by the user
    Osp::Net::Ip4Address m_lastHost;     // the last service that confirmed, first search only

    bool m_hasIdentity = false;
    Osp::Security::KeyPair m_identity;
    Osp::Security::KeyPair m_ephemeral;  // of the open round
    bool m_keyed = false;
    Osp::Security::Key m_serviceKey{};
    Osp::Base::String m_code;
    Osp::Base::String m_keyWarning;
    struct PendingConfirm {
        bool waiting = false;
        Osp::Net::Ip4Address from;
        Osp::Base::String address;
        int port = 0;
    } m_pending;
};
