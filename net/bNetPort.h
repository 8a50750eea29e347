#pragma once
// A text-message port over one socket. A message is at most 2047 bytes ended
// by one 0x00; on a UDP port each message is one datagram. Received bytes are
// cut at 0x00 and every non-empty piece reaches the receiver as one
// "socket_string", read as UTF-8 when it is valid UTF-8 and one byte per code
// unit otherwise (so a peer that speaks Latin-1 still reads right). Sent text
// goes one byte per code unit while every unit fits a byte, else as UTF-8.
//
// Events: "socket_receive" (data: the port), "socket_send" (the port),
// "socket_string" (a const String*, the line), "connection_init" (a const
// String*, the local address, empty when the platform gave none).

#include <cstdint>
#include <vector>

#include "net/bCaller.h"
#include "platform/base/String.h"
#include "platform/net/IDnsEventListener.h"
#include "platform/net/INetConnectionEventListener.h"
#include "platform/net/ISocketEventListener.h"
#include "platform/net/NetAccountManager.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetEndPoint.h"
#include "platform/net/Socket.h"
#include "platform/security/SealedChannel.h"

class bNetPort : public Osp::Net::Sockets::ISocketEventListener,
                 public bCaller,
                 public Osp::Net::INetConnectionEventListener,
                 public Osp::Net::IDnsEventListener {
public:
    static constexpr int MAX_TEXT = 2047;     // characters per message, bytes per read
    static constexpr int BUFFER_SIZE = 2048;  // one message and its terminator

    explicit bNetPort(int port);
    ~bNetPort() override;
    bNetPort(const bNetPort&) = delete;
    bNetPort& operator=(const bNetPort&) = delete;

    // Starts the Wi-Fi network connection; the local address follows with
    // "connection_init". True when the start was accepted.
    bool init();
    // (Re)opens the socket, bound to any local address on port (UDP, or bindAny)
    // and sending to host:port, unconnected: datagrams from every sender arrive.
    // An empty host means 255.255.255.255 for UDP and "localhost" for TCP.
    // True when the socket exists.
    bool open(const Osp::Base::String& host, bool udp, bool bindAny, int port);
    // The same, bound to localPort (0: any free one) while sending to port.
    bool open(const Osp::Base::String& host, bool udp, bool bindAny, int port, int localPort);
    bool opened() const { return m_socket != nullptr; }
    // The last send or receive failed because the destination (m_target)
    // cannot be reached: on a UDP port, the destination's host answered a
    // datagram sent there with an ICMP notice (its port closed), or there is
    // no route to it. Notices about other ends do not count.
    bool unreachable() const { return m_unreachable; }
    // The sender of the last datagram read as a number (0.0.0.0 as long as
    // m_peerIP is empty): for comparing senders without their text.
    const Osp::Net::Ip4Address& peerAddress() const { return m_peerAddress; }
    // Notes the sender of the datagram just read (Any: none), its text too;
    // a fuzz target feeds its lines as from a sender this way.
    void notePeer(const Osp::Net::Ip4Address& from);
    void setIP(const Osp::Base::String& host);
    void setIP4(uint32_t hostOrderAddress);

    bool write(const uint8_t* data, int length, int* sent);
    bool read(uint8_t* buffer, int size, int* received);
    int remain();
    bool write(const Osp::Base::String& text, bool terminate);
    // The same for single-byte text already in bytes (a C string): sent as
    // it is, with no detour through the platform string.
    bool write(const char* text, bool terminate);
    // Reads everything waiting and raises "socket_string" per line.
    bool readStrings();
    // Reads everything waiting into out (each read up to its first 0x00).
    bool read(Osp::Base::String& out);
    // Sends message to the subnet's .255 address, or with sweep to every address
    // of the subnet but the local one. False before "connection_init".
    bool search(const Osp::Base::String& message, bool sweep);

    void close();
    void done();

    // A session sealed with keys: every message written is sealed with this
    // channel (its text without the 0x00), and only datagrams it opens are
    // read; the rest, plain text included, are dropped and counted. Null
    // (the default): plain text as above. The channel stays the caller's.
    void setChannel(Osp::Security::SealedChannel* channel) { m_channel = channel; }
    Osp::Security::SealedChannel* channel() const { return m_channel; }
    int droppedUnsealed() const { return m_droppedUnsealed; }

    // ISocketEventListener
    void OnSocketConnected(Osp::Net::Sockets::Socket& socket) override;
    void OnSocketClosed(Osp::Net::Sockets::Socket& socket, Osp::Net::Sockets::NetSocketClosedReason reason) override;
    void OnSocketReadyToReceive(Osp::Net::Sockets::Socket& socket) override;
    void OnSocketReadyToSend(Osp::Net::Sockets::Socket& socket) override;
    void OnSocketAccept(Osp::Net::Sockets::Socket& socket) override;
    // INetConnectionEventListener
    void OnNetConnectionResumed(Osp::Net::NetConnection& connection) override;
    void OnNetConnectionStarted(Osp::Net::NetConnection& connection, result r) override;
    void OnNetConnectionStopped(Osp::Net::NetConnection& connection, result r) override;
    void OnNetConnectionSuspended(Osp::Net::NetConnection& connection) override;
    // IDnsEventListener
    void OnDnsResolutionCompletedN(Osp::Net::IpHostEntry* entry, result r) override;

    Osp::Net::Sockets::Socket* m_socket = nullptr;
    bool m_udp = false;
    bool m_bindAny = false;
    Osp::Base::String m_host;
    Osp::Base::String m_localIP;
    Osp::Base::String m_peerIP;  // sender of the last datagram read
    int m_port;
    Osp::Net::NetEndPoint* m_target = nullptr;
    Osp::Net::NetEndPoint* m_source = nullptr;
    Osp::Base::String m_line;
    Osp::Net::NetAccountManager* m_accounts = nullptr;
    Osp::Net::NetConnection* m_connection = nullptr;

private:
    Osp::Net::Ip4Address m_peerAddress;  // the address m_peerIP was made from
    Osp::Security::SealedChannel* m_channel = nullptr;
    int m_droppedUnsealed = 0;
    bool writeMessage(uint8_t* buffer, int n, bool terminate);
    bool m_unreachable = false;
    void noteResult(result r);
    bool errorConcernsTarget() const;

    // One receive with the platform's result (E_WOULD_BLOCK when nothing waits);
    // the sender is noted only when something arrived.
    result receive(uint8_t* buffer, int size, int& n);
    // Up to BATCH datagrams (one read on a stream) into m_batch.
    result receiveBatch(int& got);

    Osp::Base::String m_spareLine;  // where readStrings makes each line
    static constexpr int BATCH = 16;
    std::vector<uint8_t> m_batch;  // BATCH messages of BUFFER_SIZE bytes, made on first use
    Osp::Net::NetEndPoint m_batchFrom[BATCH];
    int m_batchLengths[BATCH] = {};
};
