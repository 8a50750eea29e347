#pragma once
// The real remote as the LAN tests start it: headless, the shipped resources,
// its own home, every datagram logged, the screen dumped and shot into `dir`
// at the end, questions answered no. No redirect and no local address: in a
// namespace its broadcasts stay on the test's own veth links.

#include <filesystem>
#include <string>
#include <vector>

namespace zimtest {

std::vector<std::string> headlessRemoteArgs(const std::filesystem::path& dir, double seconds);

// The device ticks of every "connection: <what>" line of a remote's log, in order.
std::vector<long long> connectionTicks(const std::string& log, const std::string& what);

// One datagram of text and its 0x00 from a raw descriptor (a test's socket
// made inside a namespace, or bound to a forged address).
void sendTextFrom(int fd, const std::string& address, int port, const std::string& text);
// A non-blocking UDP socket bound to address:port (port 0: any), or -1.
int boundUdpSocket(const std::string& address, int port);

}  // namespace zimtest
