#pragma once
// A UDP or TCP socket over the host's sockets, always non-blocking in effect.
// Readiness arrives through one ISocketEventListener on the event thread:
// ready-to-receive is level-triggered (it comes again on every loop turn while
// data waits unread); ready-to-send comes once per AsyncSelectByListener call
// that asks for it, so an idle socket never keeps the loop busy.
//
// Datagram sockets drop zero-length datagrams themselves: they carry nothing
// and would otherwise keep the socket readable with nothing to read.
//
// A send to 255.255.255.255 goes to the device profile's broadcast redirect
// (same port) when one is set. Without one it also goes to the directed
// broadcast address of every up, broadcast-capable IPv4 interface, so a host
// with several networks is heard on each of them.
//
// While the profile's Wi-Fi is not on, every send fails with
// E_NETWORK_UNAVAILABLE, as on a phone whose radio is off.
//
// With NET_SOCKET_IP_RECVERR set, a datagram socket hears the ICMP notices
// about datagrams it sent (a peer's port unreachable): they are taken from the
// socket's error queue and kept, the next receive (or send to that end)
// returns the error once, GetLastErrorEndPoint names the end the failed
// datagram went to, and the listener hears ready-to-receive so that its
// reader meets it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Result.h"
#include "platform/net/ISocketEventListener.h"
#include "platform/net/NetEndPoint.h"
#include "platform/net/SocketTypes.h"

namespace Osp { namespace Net { namespace Sockets {

class Socket : public Base::Object {
public:
    Socket() = default;
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    result Construct(NetSocketAddressFamily family, NetSocketType type, NetSocketProtocol protocol);
    result Close();  // also stops every notice
    bool IsConstructed() const { return m_fd >= 0; }

    result Ioctl(NetSocketIoctlCmd cmd, unsigned long& value);
    result SetSockOpt(NetSocketOptLevel level, NetSocketOptName name, int value);
    result Bind(const NetEndPoint& local);
    result GetLocalEndPoint(NetEndPoint& local) const;
    // The end a datagram went to that the last E_CONNECTION_FAILED returned
    // was about; 0.0.0.0:0 when the platform did not say.
    const NetEndPoint& GetLastErrorEndPoint() const { return m_errorEndPoint; }

    result SendTo(const void* data, int length, const NetEndPoint& to, int& sent);
    result ReceiveFrom(void* buffer, int length, NetEndPoint& from, int& received);
    // Up to count datagrams in one call, datagram k into buffer + k * length
    // (cut to length bytes), its size into lengths[k] and its sender into
    // from[k]; received gets how many arrived. E_WOULD_BLOCK when none waits.
    result ReceiveFromMany(void* buffer, int length, int count, NetEndPoint* from, int* lengths, int& received);
    result Send(const void* data, int length, int& sent);
    result Receive(void* buffer, int length, int& received);

    // One listener; adding another replaces it.
    result AddSocketListener(ISocketEventListener& listener);
    result RemoveSocketListener(ISocketEventListener& listener);
    // Which notices to deliver (NetSocketEventType flags); 0 stops them.
    result AsyncSelectByListener(unsigned long eventTypes);

    // Tests: sees every datagram a socket hands to the host (after the
    // broadcast redirect), with its final destination. Null removes it.
    using SendObserver = std::function<void(const NetEndPoint& to, const void* data, int length)>;
    static void SetSendObserver(SendObserver observer);
    // With datagram logging on, one more line for a sealed datagram: what it
    // held (the text sealed or opened), beside the line of its raw bytes.
    static void LogSealed(const char* direction, const NetEndPoint& peer, const void* text, int length,
                          int frameLength);

    // The directed broadcast addresses a broadcast fans out to (as above).
    static std::vector<Ip4Address> InterfaceBroadcasts();

private:
    void updateWatch();
    void onReady(short revents);
    int pendingDatagramBytes();
    result takePendingError();
    // Moves ICMP notices from the error queue into the kept error (the last
    // one wins); true when there was one.
    bool takeErrorQueue();
    // A send or receive that failed with errno e: the error queue says about
    // which end, when it holds the notice (else dest, when known).
    result failure(int e, const NetEndPoint* dest);
    result sendOne(const void* data, int length, const NetEndPoint& to, int& sent);

    int m_fd = -1;
    bool m_udp = true;
    ISocketEventListener* m_listener = nullptr;
    unsigned long m_select = 0;
    bool m_sendArmed = false;
    int m_watchId = 0;
    int m_pendingError = 0;         // errno an ICMP notice left on a datagram socket
    NetEndPoint m_pendingEndPoint;  // the end it was about, 0.0.0.0:0 when unknown
    NetEndPoint m_errorEndPoint;    // the same for the error last returned
    bool m_recvErr = false;         // NET_SOCKET_IP_RECVERR is set
    std::shared_ptr<bool> m_alive;
};

}}}  // namespace Osp::Net::Sockets
