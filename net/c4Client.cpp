#include "net/c4Client.h"

#include "net/bEventNames.h"
#include "platform/base/Number.h"
#include "platform/base/Runtime.h"
#include "platform/net/Ip4Address.h"
#include "platform/system/SystemTime.h"

using namespace Osp::Base;

static const char16_t* const kBroadcast = u"255.255.255.255";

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

void c4Client::openPort() { m_net.open(String(), true, true, m_udpPort); }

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
    m_state = Searching;
    m_name = name;
    if (!m_net.opened()) openPort();
    m_net.setIP(kBroadcast);
    bool sent = m_net.write(message, true);
    const bool first = !m_searched;
    m_searched = true;
    auto unicast = [&](const String& host) {
        m_net.setIP(host);
        sent = m_net.write(message, true) || sent;
    };
    if (!m_serviceHost.IsEmpty()) unicast(m_serviceHost);
    if (first && !m_lastHost.IsEmpty() && m_lastHost != m_serviceHost) unicast(m_lastHost);
    // Offers may come back from anywhere; the next open request sets its own destination.
    m_net.setIP(kBroadcast);
    return sent;
}

void c4Client::tick()
{
    if (m_state == Opening && openExpired()) search(m_name);
}

void c4Client::sessionLost()
{
    if (m_state < Opening) return;
    m_net.setIP(kBroadcast);
    m_state = Searching;
    callback(u"peer_close", &m_name);
}

bool c4Client::openExpired() const { return now() - m_openSentAt >= kOpenTimeoutMs; }

bool c4Client::offerAllowed(const String& sender) const
{
    if (m_openSent && now() - m_openSentAt < kOpenIntervalMs) return false;
    const bool locked = m_state == Connected || (m_state == Opening && !openExpired());
    return !locked || sender == m_offerHost;
}

void c4Client::close()
{
    if (m_state == Searching) return;
    m_state = Closed;
    m_net.write(nameMessage("close", m_name), true);
    Runtime::Thread::Sleep(50);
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
        m_semaphore.unlock();
    } else if (bEventNames::is(name, bEventNames::socketString())) {
        if (data) handleLine(*static_cast<const String*>(data));
    }
}

void c4Client::handleLine(const String& line)
{
    String s = line;
    s.Append(u';');
    String field[4];
    int start = 0;
    for (int f = 0; f < 4; ++f) {
        int end = -1;
        if (start > s.GetLength() || IsFailed(s.IndexOf(u';', start, end))) break;
        field[f] = s.Mid(start, end - start);
        start = end + 1;
    }
    const String sender = m_net.m_peerIP;
    const bool forUs = field[1] == m_name;
    // Session messages only count from the host our open request went to.
    const bool fromOfferHost = !m_offerHost.IsEmpty() && sender == m_offerHost;

    if (field[0].EqualsIgnoreCase(u"server") && forUs && offerAllowed(sender)) {
        String request;
        request.Format(512, "open;%S;%S;%s:%S;", field[1].GetPointer(), sender.GetPointer(), "bada phone",
                       m_wifi.GetMacAddress().GetPointer());
        m_net.setIP(field[2]);
        m_offerHost = Osp::Net::Ip4Address(field[2]).ToString();
        m_net.write(request, true);
        m_openSentAt = now();
        m_openSent = true;
        m_state = Opening;
    }
    if (field[0].EqualsIgnoreCase(u"connect") && m_state != Connected && forUs && fromOfferHost) {
        // A port no socket can use, or no number at all, is not a confirmation:
        // it would open a session nothing can reach.
        long long port = 0;
        if (isDecimal(field[3]) && !IsFailed(Long::Parse(field[3], port)) && port >= 1 && port <= 65535) {
            m_serverPort = static_cast<int>(port);
            m_serverIP = field[2].IsEmpty() ? sender : field[2];
            m_state = Connected;
            callback(bEventNames::peerOpen(), &m_name);
        }
    }
    if (m_state > Searching && field[0].EqualsIgnoreCase(u"close") && forUs && fromOfferHost) {
        m_net.setIP(kBroadcast);
        m_state = Searching;
        callback(bEventNames::peerClose(), &m_name);
    }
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
    m_state = Searching;
    callback(bEventNames::peerClose(), &m_name);
}

void c4Client::OnWifiRssiChanged(long) {}

void c4Client::OnWifiScanCompletedN(Collection::ArrayList* bssInfos, result)
{
    if (bssInfos) bssInfos->RemoveAll(true);
    delete bssInfos;
}
