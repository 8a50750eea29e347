/*
 * Prepares headless zimcontrol runs and reads back the ticks they log, with two raw UDP helpers
 * beside them. The screen files named on the command line land in the caller's folder, where the
 * test finds them after the run.
 */
#include "tests/support/HeadlessRemote.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

namespace fs = std::filesystem;

namespace zimtest {

std::vector<std::string> headlessRemoteArgs(const fs::path& dir, double seconds)
{
    const fs::path bin(ZIM_BINARY_DIR);
    return {(bin / "zimcontrol").string(),
            "--headless",
            "--res",
            (fs::path(ZIM_SOURCE_DIR) / "res").string(),
            "--home",
            (dir / "home").string(),
            "--run-for",
            std::to_string(seconds),
            "--answer",
            "no",
            "--log-datagrams",
            "--dump-screen",
            (dir / "screen.json").string(),
            "--screenshot",
            (dir / "screen.png").string()};
}

void sendTextFrom(int fd, const std::string& address, int port, const std::string& text)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    // The zero byte is part of the datagram's length: "abc" goes out as 4 bytes.
    const std::string bytes = text + std::string(1, '\0');
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

std::vector<long long> connectionTicks(const std::string& log, const std::string& what)
{
    std::vector<long long> out;
    // `what` enters the pattern unescaped, so regex characters in it act as such. The dot stops at
    // a line break, which keeps each match on one line.
    const std::regex re("connection: " + what + ".*\\(tick (-?[0-9]+)\\)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoll((*it)[1]));
    return out;
}

int boundUdpSocket(const std::string& address, int port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    // A failed bind closes the socket first, so a caller given -1 has nothing to close.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace zimtest
