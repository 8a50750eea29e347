#include "service/ServiceLoop.h"

#include "platform/security/SealedChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>

#include "platform/security/SealedChannel.h"
#include "service/Protocol.h"
#include "service/base/Clock.h"
#include "service/log/ServiceLog.h"

namespace zimsvc {

namespace {

// Signals belong to the process: they go to the pipe of the first loop that
// opened, and only that loop, on its way out, puts the handlers back; a second
// loop in the process (a test's) neither takes them nor closes them.
std::atomic<int> g_signalWriter{-1};
const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGUSR1};

extern "C" void onSignal(int sig)
{
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    const int fd = g_signalWriter.load();
    if (fd >= 0) (void)!write(fd, &b, 1);
    errno = saved;
}

bool nonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

ServiceLoop::ServiceLoop(const LoopOptions& options, MediaService& service, SessionSockets* sessions)
    : m_options(options), m_service(service), m_sessionSockets(sessions)
{}

ServiceLoop::~ServiceLoop()
{
    if (m_discovery >= 0) close(m_discovery);
    if (m_command >= 0) close(m_command);
    int mine = m_signalPipe[1];
    if (mine >= 0 && g_signalWriter.compare_exchange_strong(mine, -1))
        for (size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) sigaction(HANDLED_SIGNALS[i], &m_previous[i], nullptr);
    for (int& fd : m_signalPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void ServiceLoop::watch(int fd, std::function<std::vector<Outgoing>()> onReady)
{
    m_watched = fd;
    m_onWatched = std::move(onReady);
}

bool ServiceLoop::sendable(const Peer& to)
{
    uint32_t a = to.address;
    if (to.port == 0 || a == 0 || a == 0xffffffffu) return false;
    if ((a >> 28) == 0xe) return false;  // multicast
    return true;
}

uint32_t ServiceLoop::addressFacing(const Peer& to)
{
    // A connected datagram socket sends nothing; connecting only asks the routing
    // table which source address it would use.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(to.port ? to.port : 9);
    sa.sin_addr.s_addr = htonl(to.address);
    uint32_t local = 0;
    socklen_t len = sizeof sa;
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        local = ntohl(sa.sin_addr.s_addr);
    close(fd);
    return local;
}

uint32_t ServiceLoop::localAddressOf(const void* pktinfo, const Peer& from) const
{
    if (m_options.bindAddress != 0) return m_options.bindAddress;
    if (pktinfo) {
        in_pktinfo info{};
        std::memcpy(&info, pktinfo, sizeof info);
        // The header's destination when it was sent to one of our addresses; for a
        // broadcast, the kernel's pick of the receiving interface's address.
        uint32_t dest = ntohl(info.ipi_addr.s_addr);
        uint32_t facing = ntohl(info.ipi_spec_dst.s_addr);
        if (sendable(Peer{dest, 1}) && dest == facing) return dest;
        if (sendable(Peer{facing, 1})) return facing;
    }
    return addressFacing(from);
}

int ServiceLoop::bindSocket(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    // The phone's own socket may hold the same port on the wildcard address (a
    // remote on this PC); another service cannot, for the ports are claimed first.
    // SO_BROADCAST stays off: the service only ever answers, and without it the
    // kernel refuses a reply to a (spoofed) subnet broadcast address.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(m_options.bindAddress);
    if (!nonBlocking(fd) || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ServiceLog::error("cannot bind " + peerText(Peer{m_options.bindAddress, port}) + ": " + std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

bool ServiceLoop::claimPorts()
{
    for (int i = 0; i < 2; ++i) {
        uint16_t port = i == 0 ? m_options.discoveryPort : m_options.commandPort;
        PortClaim::Result r = m_claims[i].take(port);
        if (r == PortClaim::Result::TAKEN) continue;
        if (r == PortClaim::Result::HELD)
            ServiceLog::error("a service already runs on port " + std::to_string(port) +
                              "; stop it first, or give it other ports");
        else ServiceLog::error("cannot claim port " + std::to_string(port) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool ServiceLoop::open()
{
    if (!claimPorts()) return false;
    m_discovery = bindSocket(m_options.discoveryPort);
    m_command = bindSocket(m_options.commandPort);
    if (m_discovery < 0 || m_command < 0) return false;

    if (pipe(m_signalPipe) != 0 || !nonBlocking(m_signalPipe[0]) || !nonBlocking(m_signalPipe[1])) {
        ServiceLog::error(std::string("no signal pipe: ") + std::strerror(errno));
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    int none = -1;
    if (g_signalWriter.compare_exchange_strong(none, m_signalPipe[1]))
        for (size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) sigaction(HANDLED_SIGNALS[i], &sa, &m_previous[i]);
    return true;
}

void ServiceLoop::log(const char* what, Channel channel, const Peer& peer, const char* bytes, size_t length) const
{
    if (!m_options.log) return;
    // An over-long datagram is shown by its start and its size, keeping the log readable.
    size_t shown = length > MAX_DATAGRAM ? 64 : length;
    std::string tail = shown < length ? "... (" + std::to_string(length) + " bytes)" : "";
    ServiceLog::trace(std::string(what) + (channel == Channel::DISCOVERY ? " discovery " : " command ") +
                      peerText(peer) + " \"" + readable(bytes, shown) + "\"" + tail);
}

void ServiceLoop::logSealed(const char* what, const Peer& peer, size_t length, const std::string& opened) const
{
    if (!m_options.log) return;
    // The owner's own log shows what the phone and the service said, as for
    // a phone without keys; no key ever reaches it.
    std::string text = opened;
    if (text.empty()) {
        std::fprintf(stderr, "%s command %s sealed (%zu bytes), not opened\n", what, peerText(peer).c_str(), length);
        return;
    }
    text.push_back('\0');
    std::fprintf(stderr, "%s command %s \"%s\" (sealed, %zu bytes)\n", what, peerText(peer).c_str(),
                 readable(text.data(), text.size()).c_str(), length);
}

void ServiceLoop::noteDrop(Channel channel, const Peer& from, size_t size)
{
    // One line per dropped datagram, but a flood cannot fill the journal: at most
    // a few lines a second, then one line saying how many went unlogged.
    long long now = nowMs();
    if (now - m_dropWindowStart >= 1000) {
        if (m_dropsUnlogged > 0) ServiceLog::info(std::to_string(m_dropsUnlogged) + " more datagrams dropped");
        m_dropWindowStart = now;
        m_dropsLogged = 0;
        m_dropsUnlogged = 0;
    }
    if (m_dropsLogged >= 10) {
        ++m_dropsUnlogged;
        return;
    }
    ++m_dropsLogged;
    ServiceLog::info("dropped " + std::to_string(size) + "-byte " +
                     (channel == Channel::DISCOVERY ? "discovery" : "command") + " datagram from " + peerText(from) +
                     ": " + m_service.lastDrop());
}

void ServiceLoop::send(const Outgoing& message)
{
    if (!sendable(message.to)) return;
    std::string bytes = message.sealed ? message.text : message.text.substr(0, MAX_TEXT);
    if (!message.sealed) bytes.push_back('\0');
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(message.to.port);
    sa.sin_addr.s_addr = htonl(message.to.address);
    int fd = message.channel == Channel::DISCOVERY ? m_discovery : m_command;
    if (message.channel == Channel::COMMAND && message.fromPort != 0 && m_sessionSockets) {
        // From the port the phone sends to, as it was told.
        const int own = m_sessionSockets->fdOf(message.fromPort);
        if (own >= 0) fd = own;
    }
    if (message.sealed) logSealed("send", message.to, bytes.size(), message.plain);
    else log("send", message.channel, message.to, bytes.data(), bytes.size());

    iovec iov{bytes.data(), bytes.size()};
    msghdr msg{};
    msg.msg_name = &sa;
    msg.msg_namelen = sizeof sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (m_options.bindAddress == 0 && message.from != 0) {
        // Leave from the address the phone talks to, which the kernel would not
        // necessarily pick for a socket on the wildcard address.
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(message.from);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // A lost datagram is as a lost datagram on the air: nobody is told.
    (void)sendmsg(fd, &msg, 0);
}

void ServiceLoop::receive(int fd, Channel channel, uint16_t port)
{
    char buf[65536];
    for (int i = 0; i < 64; ++i) {  // bounded, so one busy socket cannot starve the other
        sockaddr_in sa{};
        iovec iov{buf, sizeof buf};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr msg{};
        msg.msg_name = &sa;
        msg.msg_namelen = sizeof sa;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &msg, MSG_TRUNC);
        if (n < 0) return;
        Peer from{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
        const void* pktinfo = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) pktinfo = CMSG_DATA(c);
        size_t size = static_cast<size_t>(n);
        const bool sealed = channel == Channel::COMMAND &&
                            Osp::Security::SealedChannel::looksSealed(reinterpret_cast<const uint8_t*>(buf), size);
        if (!sealed) log("recv", channel, from, buf, size < sizeof buf ? size : sizeof buf);
        uint32_t local = localAddressOf(pktinfo, from);
        std::vector<Outgoing> out = channel == Channel::DISCOVERY ? m_service.onDiscovery(from, local, buf, size)
                                                                  : m_service.onCommand(from, local, buf, size, port);
        // A sealed datagram is shown as what it held once opened, and its
        // size; one that did not open, by its size only.
        if (sealed) logSealed("recv", from, size, m_service.lastOpened());
        if (!m_service.lastDrop().empty()) noteDrop(channel, from, size);
        for (const Outgoing& o : out) send(o);
    }
}

int ServiceLoop::run()
{
    long long last = nowMs();
    bool running = true;
    while (running) {
        Player::PollSource player = m_service.player().pollSource();
        // A descriptor below 0 is skipped by poll.
        std::vector<pollfd> fds = {{m_discovery, POLLIN, 0},
                                   {m_command, POLLIN, 0},
                                   {m_signalPipe[0], POLLIN, 0},
                                   {player.fd, player.events, 0},
                                   {m_watched, POLLIN, 0}};
        std::vector<uint16_t> sessionPorts;
        if (m_sessionSockets)
            for (const auto& [port, fd] : m_sessionSockets->sockets()) {
                fds.push_back({fd, POLLIN, 0});
                sessionPorts.push_back(port);
            }
        int timeout = player.timeoutMs >= 0 && player.timeoutMs < 100 ? player.timeoutMs : 100;
        int r = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
        if (r < 0 && errno != EINTR) {
            ServiceLog::error(std::string("poll: ") + std::strerror(errno));
            break;
        }
        // Time first: the service's clock (which paces its unasked-for closes)
        // is then current for the datagrams that woke us.
        long long now = nowMs();
        for (const Outgoing& o : m_service.tick(now - last)) send(o);
        last = now;
        if (r > 0) {
            if (fds[0].revents & POLLIN) receive(m_discovery, Channel::DISCOVERY);
            if (fds[1].revents & POLLIN) receive(m_command, Channel::COMMAND);
            // A session ended by one of these datagrams closes its socket: look it up again each time.
            for (size_t i = 0; i < sessionPorts.size(); ++i) {
                if (!(fds[5 + i].revents & POLLIN) || !m_sessionSockets) continue;
                const int fd = m_sessionSockets->fdOf(sessionPorts[i]);
                if (fd == fds[5 + i].fd) receive(fd, Channel::COMMAND, sessionPorts[i]);
            }
            if ((fds[4].revents & POLLIN) && m_onWatched)
                for (const Outgoing& o : m_onWatched()) send(o);
            if (fds[2].revents & POLLIN) {
                unsigned char sig = 0;
                while (read(m_signalPipe[0], &sig, 1) == 1) {
                    if (sig == SIGUSR1) {
                        size_t phones = m_service.phoneCount();
                        for (const Outgoing& o : m_service.endSessions()) send(o);
                        ServiceLog::info("SIGUSR1: ended every session (" + std::to_string(phones) +
                                         (phones == 1 ? " phone" : " phones") +
                                         " told); each may open a new one, if it is still let in");
                    } else {
                        ServiceLog::info(std::string(sig == SIGINT ? "SIGINT" : "SIGTERM") +
                                         ": stopping, every phone is told");
                        running = false;
                    }
                }
            }
        }
        // The player's connection has work when its descriptor is ready or its own
        // timeout (a call's deadline) passed; asking it then costs nothing.
        for (const Outgoing& o : m_service.onPlayer()) send(o);
    }
    for (const Outgoing& o : m_service.endSessions()) send(o);
    return 0;
}

}  // namespace zimsvc
