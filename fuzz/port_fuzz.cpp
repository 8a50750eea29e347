// Arbitrary bytes as datagrams to a UDP port on loopback: the input is a
// sequence of two-byte lengths (little-endian, modulo 3072) each followed by
// that many bytes of datagram. After them comes a marker datagram; the port is
// read until the marker's line arrives. The lines it raised must be exactly the
// non-empty pieces between 0x00 bytes of each datagram's first 2047 bytes, each
// read as received text is (UTF-8 where the piece is UTF-8, else a byte a
// character), each from the sender's address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSandbox.h"
#include "net/bCallback.h"
#include "net/bNetPort.h"
#include "platform/base/String.h"

using Osp::Base::String;

namespace {

constexpr int MAX_DATAGRAMS = 8;
constexpr size_t LENGTH_MODULUS = 3072;  // reaches past the port's 2047-byte reads

struct Lines : bCallback {
    std::vector<std::u16string> got;
    std::vector<std::string> senders;
    void onCallback(const String& name, bCaller* caller, void* data) override
    {
        if (!name.EqualsIgnoreCase(u"socket_string") || !data) return;
        got.push_back(static_cast<const String*>(data)->Std());
        senders.push_back(static_cast<bNetPort*>(caller)->m_peerIP.ToLatin1());
    }
};

sockaddr_in loopback(int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    return sa;
}

struct Wire : zimfuzz::Sandbox {
    bNetPort port{0};
    Lines lines;
    int sender = -1;
    sockaddr_in target{};
    unsigned long marks = 0;

    Wire()
    {
        sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in self = loopback(0);
        socklen_t len = sizeof self;
        if (sender < 0 || ::bind(sender, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
            zimfuzz::fail("no loopback socket");
        // A port number that was free a moment ago, found through a second socket.
        int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in free = loopback(0);
        ::bind(probe, reinterpret_cast<sockaddr*>(&free), sizeof free);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&free), &len);
        ::close(probe);
        const int number = ntohs(free.sin_port);
        if (!port.open(String("127.0.0.1"), true, true, number)) zimfuzz::fail("port did not open");
        port.setCallback(&lines);
        target = loopback(number);
    }

    void send(const uint8_t* bytes, size_t n)
    {
        if (::sendto(sender, bytes, n, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) !=
            static_cast<ssize_t>(n))
            zimfuzz::fail("loopback send failed");
    }
};

// The text a received piece of bytes stands for.
std::u16string received(const char* bytes, size_t n)
{
    String text;
    text.AssignUtf8OrLatin1(bytes, static_cast<int>(n));
    return text.Std();
}

void expectPieces(const uint8_t* d, size_t n, std::vector<std::u16string>& expected)
{
    if (n > static_cast<size_t>(bNetPort::MAX_TEXT)) n = bNetPort::MAX_TEXT;
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && d[i] != 0) continue;
        if (i > start) expected.push_back(received(reinterpret_cast<const char*>(d + start), i - start));
        start = i + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Wire& w = zimfuzz::once<Wire>();
    std::vector<std::u16string> expected;
    size_t at = 0;
    for (int n = 0; at + 2 <= size && n < MAX_DATAGRAMS; ++n) {
        size_t length = (data[at] | (size_t(data[at + 1]) << 8)) % LENGTH_MODULUS;
        at += 2;
        if (length > size - at) length = size - at;
        w.send(data + at, length);
        expectPieces(data + at, length, expected);
        at += length;
    }
    const std::string mark = "\x01mark" + std::to_string(++w.marks);
    w.send(reinterpret_cast<const uint8_t*>(mark.c_str()), mark.size() + 1);
    const std::u16string markText = received(mark.c_str(), mark.size());
    expected.push_back(markText);

    w.lines.got.clear();
    w.lines.senders.clear();
    for (int tries = 0; tries < 200 && (w.lines.got.empty() || w.lines.got.back() != markText); ++tries) {
        if (!w.port.readStrings()) zimfuzz::fail("readStrings failed on waiting datagrams");
        if (w.lines.got.empty() || w.lines.got.back() != markText) ::poll(nullptr, 0, 1);
    }
    if (w.lines.got != expected) {
        zimfuzz::fail("lines differ: expected " + std::to_string(expected.size()) + ", got " +
                      std::to_string(w.lines.got.size()));
    }
    for (const std::string& s : w.lines.senders)
        if (s != "127.0.0.1") zimfuzz::fail("line attributed to " + s);
    return 0;
}
