/*
 * Wraps one IPv4 socket of the host, UDP or TCP, and turns errno values into result codes.
 * Construct opens the descriptor; calls that need it answer E_INVALID_STATE before that and after
 * Close. AsyncSelectByListener registers the descriptor with the event loop through updateWatch,
 * and onReady turns the loop's poll events into listener calls. Errors about earlier datagrams are
 * kept in m_pendingError by takeErrorQueue or onReady, and takePendingError hands them out once
 * through a later send or receive. A listener may close or delete the socket from inside a notice,
 * so m_alive tells the code still running whether it may touch the object.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/device/DatagramLog.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"

namespace Osp { namespace Net { namespace Sockets {

using namespace Base;

using Device::EventLoop;

// One observer serves every socket of the process. As a function-local static it is built on first
// use, so it can be set at any point of start-up.
static Socket::SendObserver& sendObserver()
{
    static Socket::SendObserver observer;
    return observer;
}

void Socket::SetSendObserver(SendObserver observer) { sendObserver() = std::move(observer); }

// The address is already in network order, so only the port is swapped. The cast keeps 16 bits
// (65536 would become 0), so callers check the port's range first.
static sockaddr_in toSockaddr(const NetEndPoint& ep)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(ep.GetPort()));
    sa.sin_addr.s_addr = ep.GetAddress().GetNetworkOrder();
    return sa;
}

static result errnoResult(int e)
{
    switch (e) {
    // Where both names have the same value, a second case label would not compile, hence the
    // preprocessor test.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return E_WOULD_BLOCK;
    case EINVAL: return E_INVALID_ARG;
    case ENOMEM:
    case ENOBUFS: return E_OUT_OF_MEMORY;
    case ENOTCONN:
    case EPIPE:
    case ECONNRESET: return E_SOCKET_CLOSED;
    case ENETDOWN: return E_NETWORK_UNAVAILABLE;
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH: return E_CONNECTION_FAILED;
    default: return E_SYSTEM;
    }
}

// What an ICMP notice turns into when it ends a send or receive.
static bool isIcmpErrno(int e) { return e == ECONNREFUSED || e == EHOSTUNREACH || e == ENETUNREACH; }

static bool sameEnd(const NetEndPoint& a, const NetEndPoint& b)
{
    return a.GetAddress() == b.GetAddress() && a.GetPort() == b.GetPort();
}

// At most 200 bytes are shown, while the printed count is the full length. The backslash is
// escaped too, so a newline (\x0A) can be told from those four characters sent as text (\x5Cx0A).
static void logDatagram(const char* direction, const NetEndPoint& ep, const void* data, int length)
{
    if (!Device::datagramLogOn()) return;
    std::string text;
    const auto* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length && i < 200; ++i) {
        unsigned char c = p[i];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            text += esc;
        }
    }
    Device::logDatagramEvent("net", "%s %s %d bytes: %s", direction, ep.ToString().ToLatin1().c_str(), length,
                             text.c_str());
}

// The precision argument limits the text to length bytes, so it need not end in a zero byte.
void Socket::LogSealed(const char* direction, const NetEndPoint& peer, const void* text, int length, int frameLength)
{
    if (!Device::datagramLogOn()) return;
    Device::logDatagramEvent("net", "%s sealed %s %d bytes, holding: %.*s", direction,
                             peer.ToString().ToLatin1().c_str(), frameLength, length, static_cast<const char*>(text));
}

Socket::~Socket() { Close(); }

result Socket::Construct(NetSocketAddressFamily family, NetSocketType type, NetSocketProtocol protocol)
{
    if (m_fd >= 0) return E_INVALID_STATE;
    if (family != NET_SOCKET_AF_IPV4) return E_INVALID_ARG;
    bool udp = type == NET_SOCKET_TYPE_DATAGRAM;
    // Type and protocol must agree: datagram goes with UDP, and stream with anything but UDP.
    if (udp != (protocol == NET_SOCKET_PROTOCOL_UDP)) return E_INVALID_ARG;
    int fd = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) return errnoResult(errno);
    m_fd = fd;
    m_udp = udp;
    // Each opening gets its own flag, so a callback left from an earlier descriptor cannot take
    // the new one for its own.
    m_alive = std::make_shared<bool>(true);
    return E_SUCCESS;
}

result Socket::Close()
{
    if (m_fd < 0) return E_INVALID_STATE;
    // The watch goes before the descriptor is closed: the host may give the same number to the
    // next file opened, and the loop would then poll a stranger.
    if (m_watchId) EventLoop::instance().unwatchFd(m_watchId);
    m_watchId = 0;
    // Set to false before the pointer is dropped, because onReady may be further up the stack with
    // its own copy and reads the value after the listener returns.
    if (m_alive) *m_alive = false;
    m_alive.reset();
    ::close(m_fd);
    m_fd = -1;
    m_listener = nullptr;
    m_select = 0;
    m_sendArmed = false;
    m_pendingError = 0;
    m_pendingEndPoint = NetEndPoint();
    m_errorEndPoint = NetEndPoint();
    m_recvErr = false;
    return E_SUCCESS;
}

// Next datagram's size; zero-length datagrams in front of it are consumed.
int Socket::pendingDatagramBytes()
{
    for (;;) {
        int n = 0;
        if (::ioctl(m_fd, FIONREAD, &n) < 0) return 0;
        if (n > 0) return n;
        // FIONREAD says 0 both for "nothing" and for an empty datagram.
        char byte;
        // With one byte of room, a peek returns 0 only for an empty datagram, which is then taken
        // off so that the loop can look at the one behind it. When nothing waits the peek fails
        // and the answer is 0.
        ssize_t r = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (r != 0) return 0;
        ::recv(m_fd, &byte, 0, MSG_DONTWAIT);
    }
}

// FIONBIO reads value, FIONREAD writes it.
result Socket::Ioctl(NetSocketIoctlCmd cmd, unsigned long& value)
{
    if (m_fd < 0) return E_INVALID_STATE;
    if (cmd == NET_SOCKET_FIONBIO) {
        int flags = ::fcntl(m_fd, F_GETFL, 0);
        if (flags < 0) return errnoResult(errno);
        // Only the non-blocking bit changes; the descriptor's other flags are written back as they
        // were read.
        flags = value ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return ::fcntl(m_fd, F_SETFL, flags) < 0 ? errnoResult(errno) : E_SUCCESS;
    }
    if (cmd == NET_SOCKET_FIONREAD) {
        if (m_udp) {
            // A kept error counts as something to read, so the reader meets it.
            value = m_pendingError ? 1UL : static_cast<unsigned long>(pendingDatagramBytes());
            return E_SUCCESS;
        }
        int n = 0;
        if (::ioctl(m_fd, FIONREAD, &n) < 0) return errnoResult(errno);
        value = static_cast<unsigned long>(n);
        return E_SUCCESS;
    }
    return E_INVALID_ARG;
}

result Socket::SetSockOpt(NetSocketOptLevel level, NetSocketOptName name, int value)
{
    if (m_fd < 0) return E_INVALID_STATE;
    if (level == NET_SOCKET_IPPROTO_IP) {
        if (name != NET_SOCKET_IP_RECVERR || !m_udp) return E_INVALID_ARG;
        if (::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &value, sizeof value) < 0) return errnoResult(errno);
        // Set only once the host has accepted the option, since takeErrorQueue relies on it to
        // decide whether there is a queue to read.
        m_recvErr = value != 0;
        return E_SUCCESS;
    }
    if (level != NET_SOCKET_SOL_SOCKET) return E_INVALID_ARG;
    int opt;
    switch (name) {
    case NET_SOCKET_SO_REUSEADDR: opt = SO_REUSEADDR; break;
    case NET_SOCKET_SO_BROADCAST: opt = SO_BROADCAST; break;
    default: return E_INVALID_ARG;
    }
    return ::setsockopt(m_fd, SOL_SOCKET, opt, &value, sizeof value) < 0 ? errnoResult(errno) : E_SUCCESS;
}

// Port 0 is accepted and lets the host choose a free one; GetLocalEndPoint then tells which.
result Socket::Bind(const NetEndPoint& local)
{
    if (m_fd < 0) return E_INVALID_STATE;
    if (local.GetPort() < 0 || local.GetPort() > 65535) return E_INVALID_ARG;
    sockaddr_in sa = toSockaddr(local);
    return ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 ? errnoResult(errno) : E_SUCCESS;
}

result Socket::GetLocalEndPoint(NetEndPoint& local) const
{
    if (m_fd < 0) return E_INVALID_STATE;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0) return errnoResult(errno);
    local.Set(Ip4Address(ntohl(sa.sin_addr.s_addr)), ntohs(sa.sin_port));
    return E_SUCCESS;
}

// Clears the error as it returns it, so it is reported once, and moves its end to m_errorEndPoint
// so that GetLastErrorEndPoint matches the result just returned.
result Socket::takePendingError()
{
    const int e = m_pendingError;
    m_pendingError = 0;
    m_errorEndPoint = m_pendingEndPoint;
    m_pendingEndPoint = NetEndPoint();
    return e ? errnoResult(e) : E_SUCCESS;
}

// Reads until recvmsg fails, which is the normal way out once the queue is empty. Without the
// option set it leaves the socket alone.
bool Socket::takeErrorQueue()
{
    if (!m_recvErr) return false;
    bool found = false;
    for (;;) {
        sockaddr_in to{};
        // Receives the start of the datagram that failed; its content is not used, so a cut copy
        // does no harm.
        char data[64];
        alignas(cmsghdr) char control[256];
        iovec iov{data, sizeof data};
        msghdr msg{};
        // For a message from the error queue the host puts the failed datagram's original
        // destination here, not a sender.
        msg.msg_name = &to;
        msg.msg_namelen = sizeof to;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // Dequeuing also clears the socket's error once the queue is empty.
        if (::recvmsg(m_fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return found;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
            sock_extended_err ee;
            // Copied out rather than read through a cast pointer, so neither alignment nor
            // aliasing matters.
            std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
            // Local notices (a datagram too large) say nothing about the far end.
            if (ee.ee_origin != SO_EE_ORIGIN_ICMP || ee.ee_errno == 0) continue;
            m_pendingError = static_cast<int>(ee.ee_errno);
            if (msg.msg_namelen >= sizeof to && to.sin_family == AF_INET)
                m_pendingEndPoint.Set(Ip4Address(ntohl(to.sin_addr.s_addr)), ntohs(to.sin_port));
            else m_pendingEndPoint = NetEndPoint();
            found = true;
        }
    }
}

// Callers pass errno by value because takeErrorQueue makes system calls that overwrite it. When
// the queue holds a notice, its errno and end replace e and dest.
result Socket::failure(int e, const NetEndPoint* dest)
{
    if (m_udp && isIcmpErrno(e) && takeErrorQueue()) return takePendingError();
    m_errorEndPoint = dest ? *dest : NetEndPoint();
    return errnoResult(e);
}

std::vector<Ip4Address> Socket::InterfaceBroadcasts()
{
    std::vector<Ip4Address> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        const unsigned flags = it->ifa_flags;
        if (!it->ifa_broadaddr || it->ifa_broadaddr->sa_family != AF_INET) continue;
        if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) continue;
        const auto* sa = reinterpret_cast<const sockaddr_in*>(it->ifa_broadaddr);
        Ip4Address a(ntohl(sa->sin_addr.s_addr));
        if (a.IsAny() || a.IsBroadcast()) continue;
        // Two interfaces on one network share a broadcast address; listing it twice would deliver
        // the datagram twice.
        if (std::find(found.begin(), found.end(), a) == found.end()) found.push_back(a);
    }
    ::freeifaddrs(list);
    return found;
}

result Socket::sendOne(const void* data, int length, const NetEndPoint& dest, int& sent)
{
    sockaddr_in sa = toSockaddr(dest);
    // Called once per datagram and before the host is asked, so a retry is not seen twice and a
    // failed send is still seen.
    if (sendObserver()) sendObserver()(dest, data, length);
    auto send = [&] {
        return ::sendto(m_fd, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa),
                        sizeof sa);
    };
    ssize_t n = send();
    if (n < 0 && m_udp && isIcmpErrno(errno) && takeErrorQueue()) {
        if (m_pendingEndPoint.GetPort() == 0 || sameEnd(m_pendingEndPoint, dest)) return takePendingError();
        // The socket's error was about another end: it stays kept for the
        // reader, and this datagram still goes out.
        n = send();
    }
    if (n < 0) return failure(errno, &dest);
    sent = static_cast<int>(n);
    logDatagram("send", dest, data, sent);
    return E_SUCCESS;
}

result Socket::SendTo(const void* data, int length, const NetEndPoint& to, int& sent)
{
    sent = 0;
    if (m_fd < 0) return E_INVALID_STATE;
    if (!data || length < 0 || to.GetPort() < 0 || to.GetPort() > 65535) return E_INVALID_ARG;
    // Tested before the kept error, so an error is not used up while the radio is off.
    if (Device::profile().wifi != Device::WifiMode::ON) return E_NETWORK_UNAVAILABLE;
    // A kept error about another end is left for the reader.
    if (m_pendingError && (m_pendingEndPoint.GetPort() == 0 || sameEnd(m_pendingEndPoint, to)))
        return takePendingError();
    if (!to.GetAddress().IsBroadcast()) return sendOne(data, length, to, sent);

    const std::string& redirect = Device::profile().broadcastRedirect;
    if (!redirect.empty()) {
        Ip4Address r(Base::String::FromUtf8(redirect));
        // An unusable redirect must not turn into a real broadcast.
        if (r.IsAny()) return E_INVALID_ARG;
        return sendOne(data, length, NetEndPoint(r, to.GetPort()), sent);
    }
    // The limited broadcast leaves by one interface only; the directed ones
    // reach the rest. One delivery is enough to count as sent.
    result first = sendOne(data, length, to, sent);
    for (const Ip4Address& a : InterfaceBroadcasts()) {
        int n = 0;
        if (!IsFailed(sendOne(data, length, NetEndPoint(a, to.GetPort()), n)) && IsFailed(first)) {
            first = E_SUCCESS;
            sent = n;
        }
    }
    return first;
}

result Socket::ReceiveFrom(void* buffer, int length, NetEndPoint& from, int& received)
{
    received = 0;
    if (m_fd < 0) return E_INVALID_STATE;
    if (!buffer || length < 0) return E_INVALID_ARG;
    // A kept error comes before waiting data; the datagram stays queued for the next call.
    if (m_pendingError) return takePendingError();
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ssize_t n =
        ::recvfrom(m_fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) return failure(errno, nullptr);
    // Zero with E_SUCCESS means an empty datagram; when nothing waits, the call above fails and
    // gives E_WOULD_BLOCK.
    received = static_cast<int>(n);
    if (len >= sizeof sa && sa.sin_family == AF_INET)
        from.Set(Ip4Address(ntohl(sa.sin_addr.s_addr)), ntohs(sa.sin_port));
    else from.Set(Ip4Address(), 0);
    logDatagram("recv", from, buffer, received);
    return E_SUCCESS;
}

result Socket::ReceiveFromMany(void* buffer, int length, int count, NetEndPoint* from, int* lengths, int& received)
{
    received = 0;
    if (m_fd < 0) return E_INVALID_STATE;
    if (!buffer || !from || !lengths || length < 0 || count <= 0) return E_INVALID_ARG;
    if (m_pendingError) return takePendingError();
    constexpr int MAX_BATCH = 64;
    // The arrays below live on the stack, so one call takes at most 64. A caller asking for 100
    // has to call again for the rest.
    count = count < MAX_BATCH ? count : MAX_BATCH;
    mmsghdr msgs[MAX_BATCH];
    iovec iov[MAX_BATCH];
    sockaddr_in sa[MAX_BATCH];
    for (int k = 0; k < count; ++k) {
        // With length 1500, datagram 2 starts at byte 3000. Multiplying as size_t keeps large
        // products from overflowing an int.
        iov[k].iov_base = static_cast<char*>(buffer) + static_cast<size_t>(k) * static_cast<size_t>(length);
        iov[k].iov_len = static_cast<size_t>(length);
        msgs[k] = mmsghdr{};
        msgs[k].msg_hdr.msg_iov = &iov[k];
        msgs[k].msg_hdr.msg_iovlen = 1;
        msgs[k].msg_hdr.msg_name = &sa[k];
        msgs[k].msg_hdr.msg_namelen = sizeof sa[k];
    }
    // Returns with what is already queued instead of waiting for count datagrams, so n may be
    // smaller than count.
    int n = ::recvmmsg(m_fd, msgs, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (n < 0) return failure(errno, nullptr);
    for (int k = 0; k < n; ++k) {
        lengths[k] = static_cast<int>(msgs[k].msg_len);
        if (msgs[k].msg_hdr.msg_namelen >= sizeof sa[k] && sa[k].sin_family == AF_INET)
            from[k].Set(Ip4Address(ntohl(sa[k].sin_addr.s_addr)), ntohs(sa[k].sin_port));
        else from[k].Set(Ip4Address(), 0);
        logDatagram("recv", from[k], iov[k].iov_base, lengths[k]);
    }
    received = n;
    return E_SUCCESS;
}

result Socket::Send(const void* data, int length, int& sent)
{
    sent = 0;
    if (m_fd < 0) return E_INVALID_STATE;
    if (!data || length < 0) return E_INVALID_ARG;
    if (Device::profile().wifi != Device::WifiMode::ON) return E_NETWORK_UNAVAILABLE;
    // There is no destination to compare here, so any kept error is returned, whichever end it
    // concerns.
    if (m_pendingError) return takePendingError();
    // MSG_NOSIGNAL makes a broken stream fail with EPIPE, returned as E_SOCKET_CLOSED, instead of
    // raising SIGPIPE, which ends the process by default. A stream may take fewer bytes than
    // asked, so callers go by sent.
    ssize_t n = ::send(m_fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return failure(errno, nullptr);
    sent = static_cast<int>(n);
    return E_SUCCESS;
}

result Socket::Receive(void* buffer, int length, int& received)
{
    received = 0;
    if (m_fd < 0) return E_INVALID_STATE;
    if (!buffer || length < 0) return E_INVALID_ARG;
    if (m_pendingError) return takePendingError();
    ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (n < 0) return failure(errno, nullptr);
    // On a stream, zero bytes for a non-zero length means that the peer has ended its side.
    received = static_cast<int>(n);
    return E_SUCCESS;
}

result Socket::AddSocketListener(ISocketEventListener& listener)
{
    if (m_fd < 0) return E_INVALID_STATE;
    // Only the address is kept, so the listener must stay alive until it is removed or replaced,
    // or the socket is closed.
    m_listener = &listener;
    return E_SUCCESS;
}

result Socket::RemoveSocketListener(ISocketEventListener& listener)
{
    if (m_listener != &listener) return E_OBJ_NOT_FOUND;
    m_listener = nullptr;
    return E_SUCCESS;
}

result Socket::AsyncSelectByListener(unsigned long eventTypes)
{
    if (m_fd < 0) return E_INVALID_STATE;
    // Replaces the earlier choice rather than adding to it, so callers pass the full set each
    // time.
    m_select = eventTypes;
    m_sendArmed = (eventTypes & NET_SOCKET_EVENT_WRITE) != 0;
    updateWatch();
    return E_SUCCESS;
}

void Socket::updateWatch()
{
    short events = 0;
    if (m_select & NET_SOCKET_EVENT_READ) events |= POLLIN;
    // A datagram socket has no close to report; a stream reports its peer's end.
    if (!m_udp && (m_select & NET_SOCKET_EVENT_CLOSE)) events |= POLLRDHUP;
    if (m_sendArmed || (m_select & NET_SOCKET_EVENT_CONNECT)) events |= POLLOUT;
    EventLoop& loop = EventLoop::instance();
    // The watch is removed rather than left with no events, because poll reports errors and
    // hang-ups even when none were asked for.
    if (events == 0) {
        if (m_watchId) loop.unwatchFd(m_watchId);
        m_watchId = 0;
        return;
    }
    if (m_watchId) {
        loop.changeFdEvents(m_watchId, events);
    } else {
        // The callback tests the flag before it touches this, which may be gone by then. A weak
        // pointer keeps the loop from prolonging the flag's life.
        std::weak_ptr<bool> alive = m_alive;
        m_watchId = loop.watchFd(m_fd, events, [this, alive](short revents) {
            auto a = alive.lock();
            if (a && *a) onReady(revents);
        });
    }
}

void Socket::onReady(short revents)
{
    std::shared_ptr<bool> alive = m_alive;  // a listener may close or delete this socket
    // The descriptor is not open and would be reported again on every turn, so the watch is
    // dropped.
    if (revents & POLLNVAL) {
        m_select = 0;
        m_sendArmed = false;
        updateWatch();
        return;
    }
    if (revents & POLLERR) {
        // Emptying the error queue and fetching the error clear them, so the
        // descriptor does not stay ready.
        const bool queued = m_udp && takeErrorQueue();
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
        // Kept for the next send or receive, which would otherwise never see it.
        if (m_udp && err && !queued) {
            // Reached only when the queue gave nothing, so a notice that names its end is not
            // overwritten. Port 0 marks the end as unknown, and the next send to any end then
            // returns the error.
            m_pendingError = err;
            m_pendingEndPoint = NetEndPoint();
        }
    }
    if (!m_udp && (revents & (POLLHUP | POLLRDHUP))) {
        // A stream that is gone (or never connected) would poll ready for ever.
        unsigned long wanted = m_select;
        // Cleared before the listener is told, so a new selection made inside OnSocketClosed is
        // not undone here. Nothing may touch the object after that call, as the listener may have
        // deleted it.
        m_select = 0;
        m_sendArmed = false;
        updateWatch();
        if (m_listener && (wanted & NET_SOCKET_EVENT_CLOSE))
            m_listener->OnSocketClosed(*this, NET_SOCKET_CLOSED_REASON_BY_REMOTE);
        return;
    }
    if ((revents & POLLIN || m_pendingError) && (m_select & NET_SOCKET_EVENT_READ)) {
        // Readable as poll says, without asking for the next datagram's size
        // first: a batch receive needs no size, and an empty datagram is
        // taken by whatever read the listener makes.
        if (m_listener) {
            m_listener->OnSocketReadyToReceive(*this);
            // Reads the local copy, because the member is gone if the listener deleted the socket.
            if (!*alive) return;
        }
    }
    if ((revents & POLLOUT) && m_sendArmed) {
        // Disarmed first: an idle socket is nearly always writable and would wake the loop on
        // every turn. The listener can also arm it again from inside the notice.
        m_sendArmed = false;
        updateWatch();
        if (m_listener) m_listener->OnSocketReadyToSend(*this);
    }
}

}}}  // namespace Osp::Net::Sockets
