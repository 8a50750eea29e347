#pragma once
// Finds the named service on the Wi-Fi network and negotiates a session:
// search broadcast, offer ("server"), open request, confirmation ("connect"),
// end ("close"). Raises "peer_open" (m_serverIP and m_serverPort are then
// valid) and "peer_close", both with data = the service name (a const String*).
//
// Session messages ("connect", "close") count only when they come from the
// host the open request went to, and a confirmation's port must be a number in
// 1..65535: otherwise any host on the network could end or take over a session.
// For the same reason, once an open request went out (state 1, until its
// confirmation or OPEN_TIMEOUT_MS) and while a session is open, offers from any
// other host are ignored. At most one open request goes out per
// OPEN_INTERVAL_MS, so a flood of offers is never answered in kind.

#include "net/bCallback.h"
#include "net/bCaller.h"
#include "net/bNetPort.h"
#include "net/bSemaphore.h"
#include "platform/base/String.h"
#include "platform/net/IWifiManagerEventListener.h"
#include "platform/net/WifiManager.h"

class c4Client : public bCallback, public bCaller, public Osp::Net::Wifi::IWifiManagerEventListener {
public:
    // The session state (m_state).
    enum State { STATE_CLOSED = -1, STATE_SEARCHING = 0, STATE_OPENING = 1, STATE_CONNECTED = 2 };
    static constexpr long long OPEN_TIMEOUT_MS = 3000;
    static constexpr long long OPEN_INTERVAL_MS = 1000;

    c4Client();
    ~c4Client() override = default;
    c4Client(const c4Client&) = delete;
    c4Client& operator=(const c4Client&) = delete;

    // Discovery port number (6633 in the system); sends "whois;" when Wi-Fi is on.
    void init(int udpPort);
    bool wifiON() const;
    // Asks the platform to switch Wi-Fi on; true when the request was accepted.
    bool wifiActivate();
    // Broadcasts the search, and sends it unicast to m_serviceHost and, on the
    // first search only, to m_lastHost. True when any of them went out.
    bool search(const Osp::Base::String& name);
    // Called regularly (the form's timer): an open request unanswered for
    // OPEN_TIMEOUT_MS goes back to searching with a new search.
    void tick();
    // The session's service can no longer be reached: back to searching and
    // "peer_close", as when the service ends the session.
    void sessionLost();
    // Ends the session from this side ("close;<name>;"), unless searching.
    void close();
    bool connected() const { return m_state == STATE_CONNECTED; }
    // close(), close the port, and switch Wi-Fi off again if this client switched it on.
    void done();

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
    bool m_wifiSwitchedOn = false;
    long long m_openSentAt = 0;  // device ticks of the last open request
    bool m_openSent = false;
    bool m_searched = false;  // a search went out since construction
    // Dotted address the last open request went to; empty before the first.
    Osp::Base::String m_offerHost;
    // Searches also go unicast to these (dotted addresses; empty: none).
    Osp::Base::String m_serviceHost;  // set by the user
    Osp::Base::String m_lastHost;     // the last service that confirmed, first search only

private:
    void handleLine(const Osp::Base::String& line);
    bool offerAllowed(const Osp::Base::String& sender) const;
    bool openExpired() const;
    void openPort();
    void wifiLost();  // the port closes and the receiver hears "peer_close"
};
