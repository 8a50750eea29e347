#pragma once
// A scripted stand-in for the media service's discovery side, for tests: a
// plain UDP socket bound to one loopback address that records every datagram
// and, on cue, answers searches with offers and open requests with
// confirmations. It is watched by the event loop, so it answers while a test
// pumps the loop. Create it after the loop was reset (the reset drops watches).

#include <string>
#include <vector>

namespace zimtest {

class TestPeer {
public:
    struct Datagram {
        std::string bytes;
        std::string fromAddress;
        int fromPort = 0;
        std::string text() const;  // bytes without one trailing 0x00
    };

    TestPeer(const std::string& address, int port);
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    bool ok() const { return m_fd >= 0; }
    const std::string& address() const { return m_address; }
    int port() const { return m_port; }

    // Script. Empty strings send nothing for that step.
    std::string name = "media";  // the service name it answers for
    bool offerOnSearch = false;  // "search;<name>;" -> "server;<name>;<offerAddress>;"
    std::string offerAddress;    // defaults to the peer's own address
    bool confirmOnOpen = false;  // "open;<name>;..." -> "connect;<name>;<sessionAddress>;<sessionPort>;"
    std::string sessionAddress;  // may stay empty (the client then uses the sender)
    std::string sessionPort = "7000";
    std::string answerOnOpen;  // when set (and not confirming): this line answers each open request

    // Reads whatever waits (the loop does this too).
    void drain();
    const std::vector<Datagram>& received() const { return m_received; }
    std::vector<std::string> texts() const;
    void clear() { m_received.clear(); }

    // Raw bytes, or a text with one 0x00 appended, to any loopback end point.
    bool sendBytes(const std::string& address, int port, const std::string& bytes);
    bool sendText(const std::string& address, int port, const std::string& text);
    // To the sender of the last datagram received.
    bool reply(const std::string& text);

private:
    void answer(const Datagram& d);

    int m_fd = -1;
    int m_watchId = 0;
    std::string m_address;
    int m_port;
    std::vector<Datagram> m_received;
};

}  // namespace zimtest
