#include "net/bNetPort.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/bEventNames.h"

using namespace Osp::Base;
using namespace Osp::Net;
using namespace Osp::Net::Sockets;

bNetPort::bNetPort(int port) : m_port(port) {}

bNetPort::~bNetPort()
{
    // close() takes this object off the socket's listeners and frees the socket; done() then frees
    // what outlives a socket, such as the connection and m_source.
    close();
    done();
}

bool bNetPort::init()
{
    // A second init starts afresh rather than leaking the first connection.
    delete m_connection;
    // Cleared at once, since the early return below would otherwise leave a dangling pointer for
    // done() to delete again.
    m_connection = nullptr;
    delete m_accounts;
    m_accounts = new NetAccountManager();
    if (IsFailed(m_accounts->Construct())) {
        delete m_accounts;
        m_accounts = nullptr;
        return false;
    }
    NetAccountId account = m_accounts->GetNetAccountId(NET_BEARER_WIFI);
    m_connection = new NetConnection();
    if (account == INVALID_HANDLE || IsFailed(m_connection->Construct(account))) {
        delete m_connection;
        m_connection = nullptr;
        delete m_accounts;
        m_accounts = nullptr;
        return false;
    }
    // Registered before Start(), so the notice carrying the local address finds its listener.
    m_connection->AddNetConnectionListener(*this);
    return !IsFailed(m_connection->Start());
}

bool bNetPort::open(const String& host, bool udp, bool bindAny, int port)
{
    return open(host, udp, bindAny, port, port);
}

bool bNetPort::open(const String& host, bool udp, bool bindAny, int port, int localPort)
{
    close();
    m_host = host;
    if (m_host.IsEmpty()) m_host = udp ? String("255.255.255.255") : String("localhost");
    m_peerIP.Clear();
    m_peerAddress = Ip4Address();
    m_unreachable = false;
    m_udp = udp;
    m_bindAny = bindAny;
    m_port = port;

    m_socket = new Socket();
    result r = udp ? m_socket->Construct(NET_SOCKET_AF_IPV4, NET_SOCKET_TYPE_DATAGRAM, NET_SOCKET_PROTOCOL_UDP)
                   : m_socket->Construct(NET_SOCKET_AF_IPV4, NET_SOCKET_TYPE_STREAM, NET_SOCKET_PROTOCOL_TCP);
    if (IsFailed(r)) {
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    // Option, registration and bind failures leave a usable (if deaf) port.
    unsigned long nonBlocking = 1;
    m_socket->Ioctl(NET_SOCKET_FIONBIO, nonBlocking);
    m_socket->SetSockOpt(NET_SOCKET_SOL_SOCKET, NET_SOCKET_SO_REUSEADDR, 1);
    if (udp) {
        m_socket->SetSockOpt(NET_SOCKET_SOL_SOCKET, NET_SOCKET_SO_BROADCAST, 1);
        // Unconnected, a destination whose port is closed is heard of only this way.
        m_socket->SetSockOpt(NET_SOCKET_IPPROTO_IP, NET_SOCKET_IP_RECVERR, 1);
    }
    m_socket->AddSocketListener(*this);
    m_socket->AsyncSelectByListener(NET_SOCKET_EVENT_READ | NET_SOCKET_EVENT_CLOSE);
    Ip4Address hostAddress(m_host);
    m_socket->Bind(NetEndPoint(udp || bindAny ? Ip4Address() : hostAddress, localPort));

    delete m_target;
    m_target = new NetEndPoint(hostAddress, m_port);
    delete m_source;
    m_source = new NetEndPoint(Ip4Address(), m_port);
    return true;
}

// Each result overwrites the flag, so a later success or E_WOULD_BLOCK clears it. The error code
// alone is not enough, because an unconnected UDP socket also hears about earlier destinations,
// such as those tried by search().
void bNetPort::noteResult(result r) { m_unreachable = r == E_CONNECTION_FAILED && errorConcernsTarget(); }

bool bNetPort::errorConcernsTarget() const
{
    if (!m_socket || !m_target) return false;
    const NetEndPoint& about = m_socket->GetLastErrorEndPoint();
    // Unnamed (a stream, or the platform could not say): the port's one destination.
    if (about.GetAddress().IsAny() && about.GetPort() == 0) return true;
    return about.GetAddress() == m_target->GetAddress() && about.GetPort() == m_target->GetPort();
}

// Redirects later datagrams by replacing m_target; the socket stays open and bound, and the port
// number stays m_port. Stream sends do not consult m_target.
void bNetPort::setIP(const String& host)
{
    m_host = host;
    delete m_target;
    m_target = new NetEndPoint(host.IsEmpty() ? Ip4Address() : Ip4Address(host), m_port);
}

void bNetPort::setIP4(uint32_t hostOrderAddress) { setIP(Ip4Address(hostOrderAddress).ToString()); }

// True means at least one byte went out, so a partial send also counts as success; a caller that
// needs the whole must compare *sent with length.
bool bNetPort::write(const uint8_t* data, int length, int* sent)
{
    if (!m_socket || !data || length < 0) return false;
    int n = 0;
    result r;
    if (m_udp) {
        if (!m_target) return false;
        r = m_socket->SendTo(data, length, *m_target, n);
    } else {
        r = m_socket->Send(data, length, n);
    }
    noteResult(r);
    if (sent) *sent = n;
    return !IsFailed(r) && n > 0;
}

bool bNetPort::read(uint8_t* buffer, int size, int* received)
{
    int n = 0;
    const result r = receive(buffer, size, n);
    if (received) *received = n;
    return !IsFailed(r) && n > 0;
}

result bNetPort::receive(uint8_t* buffer, int size, int& n)
{
    n = 0;
    if (!m_socket || !buffer || size < 0) return E_INVALID_STATE;
    if (!m_udp) {
        const result r = m_socket->Receive(buffer, size, n);
        noteResult(r);
        return r;
    }
    // done() frees m_source without closing the socket, so it may have to be made again.
    if (!m_source) m_source = new NetEndPoint(Ip4Address(), m_port);
    const result r = m_socket->ReceiveFrom(buffer, size, *m_source, n);
    noteResult(r);
    // Nothing waiting says nothing about the sender of the last datagram.
    if (r != E_WOULD_BLOCK) notePeer(IsFailed(r) ? Ip4Address() : m_source->GetAddress());
    return r;
}

// Keeps m_peerIP and m_peerAddress in step: the any address stands for no known sender and goes
// with an empty text.
void bNetPort::notePeer(const Ip4Address& from)
{
    if (from.IsAny()) m_peerIP.Clear();
    else if (m_peerIP.IsEmpty() || from != m_peerAddress)
        m_peerIP = from.ToString();  // formatted only when the sender changes
    m_peerAddress = from;
}

// Datagram k lands at k * BUFFER_SIZE, with its sender and length at index k; a stream uses slot 0
// alone. Senders are not noted here, as readStrings() does that datagram by datagram.
result bNetPort::receiveBatch(int& got)
{
    got = 0;
    if (m_batch.empty()) m_batch.resize(static_cast<size_t>(BATCH) * BUFFER_SIZE);
    if (!m_udp) {
        const result r = receive(m_batch.data(), MAX_TEXT, m_batchLengths[0]);
        // A successful read of zero bytes leaves got at 0, which ends the loop in readStrings().
        if (!IsFailed(r) && m_batchLengths[0] > 0) got = 1;
        return r;
    }
    if (!m_socket) return E_INVALID_STATE;
    if (!m_source) m_source = new NetEndPoint(Ip4Address(), m_port);
    const result r = m_socket->ReceiveFromMany(m_batch.data(), BUFFER_SIZE, BATCH, m_batchFrom, m_batchLengths, got);
    noteResult(r);
    return r;
}

int bNetPort::remain()
{
    if (!m_socket) return 0;
    unsigned long n = 0;
    if (IsFailed(m_socket->Ioctl(NET_SOCKET_FIONREAD, n))) return 0;
    // Capped so that a huge count cannot turn negative as an int.
    return static_cast<int>(std::min<unsigned long>(n, 0x7FFFFFFF));
}

bool bNetPort::write(const String& text, bool terminate)
{
    uint8_t buffer[BUFFER_SIZE];
    const std::string bytes = text.ToLatin1OrUtf8();
    int n = std::min(static_cast<int>(bytes.size()), MAX_TEXT);
    // UTF-8 cut to a message is cut before a character, not inside one.
    if (n < static_cast<int>(bytes.size()) && static_cast<int>(bytes.size()) != text.GetLength())
        while (n > 0 && (static_cast<unsigned char>(bytes[static_cast<size_t>(n)]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, bytes.data(), static_cast<size_t>(n));
    return writeMessage(buffer, n, terminate);
}

bool bNetPort::writeMessage(uint8_t* buffer, int n, bool terminate)
{
    using Osp::Security::SealedChannel;
    if (m_channel && m_channel->keyed()) {
        // The frame holds the text without its end mark; what does not fit a datagram is cut.
        uint8_t frame[BUFFER_SIZE];
        const int length = std::min(n, BUFFER_SIZE - static_cast<int>(SealedChannel::OVERHEAD));
        const size_t sealed = m_channel->seal(buffer, static_cast<size_t>(length), frame, sizeof frame);
        if (sealed > 0 && m_target) Socket::LogSealed("send", *m_target, buffer, length, static_cast<int>(sealed));
        return sealed > 0 && write(frame, static_cast<int>(sealed), nullptr);
    }
    if (terminate) buffer[n++] = 0;
    return write(buffer, n, nullptr);
}

bool bNetPort::write(const char* text, bool terminate)
{
    uint8_t buffer[BUFFER_SIZE];
    const void* end = text ? std::memchr(text, 0, MAX_TEXT) : nullptr;
    int n = !text ? 0 : end ? static_cast<int>(static_cast<const char*>(end) - text) : MAX_TEXT;
    if (n > 0) std::memcpy(buffer, text, static_cast<size_t>(n));
    return writeMessage(buffer, n, terminate);
}

// Receives until the socket has nothing more, in batches of datagrams, rather
// than asking for the waiting byte count before every datagram: a batch that
// comes back short says the queue is empty. A datagram longer than a message
// is cut to it.
bool bNetPort::readStrings()
{
    const String& event = bEventNames::socketString();
    for (;;) {
        int got = 0;
        const result r = receiveBatch(got);
        if (r == E_WOULD_BLOCK) return true;
        if (IsFailed(r)) return false;
        for (int k = 0; k < got; ++k) {
            if (m_udp) {
                *m_source = m_batchFrom[k];
                notePeer(m_batchFrom[k].GetAddress());
            }
            // A stream read may fill the whole message; a datagram slot keeps room for the end mark.
            int n = std::min(m_batchLengths[k], MAX_TEXT);
            uint8_t* buffer = m_batch.data() + static_cast<size_t>(k) * BUFFER_SIZE;
            if (m_channel && m_channel->keyed()) {
                // Opened in place of the frame: the text is shorter than it.
                uint8_t text[BUFFER_SIZE];
                const long opened = m_channel->open(
                    buffer, static_cast<size_t>(std::min(m_batchLengths[k], BUFFER_SIZE)), text, sizeof text);
                if (opened < 0) {
                    ++m_droppedUnsealed;  // forged, replayed, overtaken, or plain text from anyone
                    continue;
                }
                n = static_cast<int>(std::min<long>(opened, MAX_TEXT));
                std::memcpy(buffer, text, static_cast<size_t>(n));
                if (m_udp) Socket::LogSealed("recv", m_batchFrom[k], buffer, n, m_batchLengths[k]);
            }
            buffer[n] = 0;
            // Made in the spare string, which keeps its length from the last
            // line, and exchanged with m_line for the receiver.
            auto handOver = [&] {
                std::swap(m_line, m_spareLine);
                callback(event, &m_line);
                std::swap(m_line, m_spareLine);
                m_line.Clear();
            };
            // Nearly every datagram is one line and its end mark: that is
            // found, widened and checked for UTF-8 in one pass over the bytes.
            int last = n;
            while (last > 0 && buffer[last - 1] == 0) --last;
            if (last == 0) continue;
            if (m_spareLine.AssignUtf8OrLatin1Line(reinterpret_cast<const char*>(buffer), last)) {
                handOver();
                if (!m_socket) return true;  // a receiver closed the port: the rest goes with it
                continue;
            }
            // Several lines. The 0x00 at last stops the final search, so every
            // piece ends at a found 0x00.
            const uint8_t* start = buffer;
            const uint8_t* const end = buffer + last;
            while (start <= end) {
                const auto* nul =
                    static_cast<const uint8_t*>(std::memchr(start, 0, static_cast<size_t>(end - start) + 1));
                if (nul > start) {
                    m_spareLine.AssignUtf8OrLatin1(reinterpret_cast<const char*>(start), static_cast<int>(nul - start));
                    handOver();
                }
                start = nul + 1;
            }
            if (!m_socket) return true;  // a receiver closed the port: the rest goes with it
        }
        if (got < (m_udp ? BATCH : 1)) return true;  // short: nothing more waits
    }
}

bool bNetPort::read(String& out)
{
    uint8_t buffer[BUFFER_SIZE];
    out.Clear();
    for (int waiting; (waiting = remain()) != 0;) {
        int n = std::min(waiting, MAX_TEXT);
        if (!read(buffer, n, &n)) return false;
        const void* nul = std::memchr(buffer, 0, static_cast<size_t>(n));
        int len = nul ? static_cast<int>(static_cast<const uint8_t*>(nul) - buffer) : n;
        String piece;
        piece.AssignUtf8OrLatin1(reinterpret_cast<const char*>(buffer), len);
        out.Append(piece);
    }
    return true;
}

bool bNetPort::search(const String& message, bool sweep)
{
    if (!m_socket || m_localIP.IsEmpty()) return false;
    int dot = -1;
    m_localIP.LastIndexOf(u'.', m_localIP.GetLength() - 1, dot);
    // Keeps the text up to and including the last dot, so the subnet is taken as the 256 addresses
    // that share the first three numbers.
    String prefix = m_localIP.Mid(0, dot >= 0 ? dot + 1 : 1);
    for (int i = sweep ? 0 : 255; i <= 255; ++i) {
        String address = prefix;
        address.Append(i);
        if (address == m_localIP) continue;
        // This moves the port's own destination: after a search m_target is the last address
        // tried, so call setIP() again before writing to a single peer.
        setIP(address);
        write(message, true);
    }
    return true;
}

void bNetPort::close()
{
    if (m_socket) {
        // Removed first, so that closing the socket does not call back into this object.
        m_socket->RemoveSocketListener(*this);
        m_socket->Close();
        delete m_socket;
        m_socket = nullptr;
    }
    delete m_target;
    m_target = nullptr;
}

// Frees the connection side and both endpoints but not the socket, which is left to close(). Every
// pointer is nulled, so a repeated call finds nothing to delete.
void bNetPort::done()
{
    delete m_connection;
    m_connection = nullptr;
    delete m_accounts;
    m_accounts = nullptr;
    delete m_target;
    m_target = nullptr;
    delete m_source;
    m_source = nullptr;
}

void bNetPort::OnSocketConnected(Socket&) {}
void bNetPort::OnSocketClosed(Socket&, NetSocketClosedReason) {}
void bNetPort::OnSocketReadyToReceive(Socket&) { callback(bEventNames::socketReceive(), this); }
void bNetPort::OnSocketReadyToSend(Socket&) { callback(bEventNames::socketSend(), this); }
void bNetPort::OnSocketAccept(Socket&) {}

void bNetPort::OnNetConnectionResumed(NetConnection&) {}

void bNetPort::OnNetConnectionStarted(NetConnection& connection, result)
{
    const Ip4Address* local = connection.GetLocalAddress();
    // Without an address the text is empty, and search() refuses to run; the event is raised
    // either way.
    m_localIP = local ? local->ToString() : String();
    callback(bEventNames::connectionInit(), &m_localIP);
}

void bNetPort::OnNetConnectionStopped(NetConnection&, result) {}
void bNetPort::OnNetConnectionSuspended(NetConnection&) {}

// The entry is this listener's to free, even though its contents are not used.
void bNetPort::OnDnsResolutionCompletedN(IpHostEntry* entry, result) { delete entry; }
