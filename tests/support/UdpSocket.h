#pragma once
// A plain blocking UDP socket for tests that talk to a service process: send a
// datagram to a loopback address (to any address when the socket was made
// inside a lab's host, see NetLab::runIn), wait a bounded time for the next
// one and see where it came from.

#include <cstdint>
#include <string>

namespace zimtest {

class UdpSocket {
public:
    struct Datagram {
        std::string bytes;
        std::string from;  // "A.B.C.D"
        int fromPort = 0;
        std::string text() const;  // bytes without one trailing 0x00
    };

    // Binds address:port (port 0: any free one; a fixed one is shared with
    // SO_REUSEADDR, as phones and the service share theirs).
    UdpSocket(const std::string& address, int port = 0);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool ok() const { return m_fd >= 0; }
    int port() const { return m_port; }
    bool sendBytes(const std::string& address, int port, const std::string& bytes);
    bool sendText(const std::string& address, int port, const std::string& text);  // adds the 0x00
    // The next datagram within timeoutMs; false when none came.
    bool receive(Datagram& out, int timeoutMs = 2000);
    // Datagrams until one's text starts with `prefix` (within timeoutMs in all).
    bool receiveStartingWith(const std::string& prefix, Datagram& out, int timeoutMs = 2000);
    void drain();  // drops whatever waits

private:
    int m_fd = -1;
    int m_port = 0;
    bool m_anywhere = false;
};

// The session's command port a confirmation ("connect;media;ADDRESS;PORT;")
// names, or 0 when the text is none.
int confirmedPort(const std::string& connectText);
// The port of the last confirmation the service's log shows it sent to this
// address ("send discovery ADDRESS:... \"connect;..."), or 0.
int confirmedPortInLog(const std::string& serviceLog, const std::string& address);

}  // namespace zimtest
