#pragma once
// Every UDP/IPv4 datagram that crosses the interfaces of the network namespace
// the tap is made in (or one named interface), both ways, as the link carries
// it: what a neighbour on a shared Wi-Fi records. Root only (a packet socket).

#include <cstdint>
#include <string>
#include <vector>

namespace zimtest {

class PacketTap {
public:
    struct Datagram {
        std::string from;  // "A.B.C.D"
        uint16_t fromPort = 0;
        std::string to;
        uint16_t toPort = 0;
        std::string payload;
    };

    // `interfaceName` empty: every interface of this namespace.
    explicit PacketTap(const std::string& interfaceName = {});
    ~PacketTap();
    PacketTap(const PacketTap&) = delete;
    PacketTap& operator=(const PacketTap&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The next UDP datagram, waiting at most timeoutMs (0: only what is there).
    bool next(Datagram& out, int timeoutMs = 0);
    // Appends every UDP datagram that is there.
    void drain(std::vector<Datagram>& into);

private:
    int m_fd = -1;
    unsigned m_loopback = 0;
};

}  // namespace zimtest
