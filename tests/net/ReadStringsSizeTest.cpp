// readStrings over the datagram sizes the remote meets: a position report, a
// playlist window and a message near the limit, several lines to a datagram
// and several datagrams to a read. Every line arrives once, whole, in order.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/bNetPort.h"
#include "tests/net/NetFixture.h"
#include "tests/support/TestPeer.h"

using namespace zimtest;
using Osp::Base::String;

namespace {

struct Lines : bCallback {
    std::vector<std::string> seen;
    void onCallback(const String& name, bCaller* caller, void* data) override
    {
        if (name == String("socket_receive")) static_cast<bNetPort*>(caller)->readStrings();
        else if (name == String("socket_string") && data) seen.push_back(static_cast<const String*>(data)->ToLatin1());
    }
};

// A line of exactly length bytes whose content says which line it is, with
// bytes above 0x7F among them so the byte-to-character mapping is checked too.
std::string numberedLine(int index, size_t length)
{
    std::string line = "media.line " + std::to_string(index) + " ";
    for (size_t i = 0; line.size() < length; ++i) line += static_cast<char>(i % 7 == 6 ? 0xE9 : 'a' + i % 26);
    line.resize(length);
    return line;
}

class ReadStringsSizeTest : public NetTest {};

TEST_F(ReadStringsSizeTest, EveryLineOfEverySizeArrivesOnceAndInOrder)
{
    struct Case {
        size_t datagramBytes;  // each datagram, terminators included
        int linesPerDatagram;
        int datagrams;
    };
    const Case cases[] = {
        {25, 1, 40}, {500, 1, 40},  {2000, 1, 40},  // one line each, as the service sends them
        {25, 5, 10}, {500, 10, 10}, {2000, 4, 10},  // several lines to a datagram
    };
    TestPeer peer(PEER, port);
    ASSERT_TRUE(peer.ok());
    bNetPort net(1001);
    Lines lines;
    net.setCallback(&lines);
    ASSERT_TRUE(net.open(PEER, true, true, port));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.datagramBytes) + " bytes, " + std::to_string(c.linesPerDatagram) + " lines");
        lines.seen.clear();
        const size_t lineBytes = c.datagramBytes / c.linesPerDatagram - 1;
        std::vector<std::string> sent;
        for (int d = 0; d < c.datagrams; ++d) {
            std::string datagram;
            for (int l = 0; l < c.linesPerDatagram; ++l) {
                sent.push_back(numberedLine(static_cast<int>(sent.size()), lineBytes));
                datagram += sent.back() + std::string(1, '\0');
            }
            ASSERT_TRUE(peer.sendBytes(PHONE, port, datagram));
        }
        ASSERT_TRUE(pumpUntil([&] { return lines.seen.size() >= sent.size(); }));
        EXPECT_TRUE(settle());
        EXPECT_EQ(lines.seen, sent);
        EXPECT_TRUE(net.m_line.IsEmpty());
    }
}

}  // namespace
