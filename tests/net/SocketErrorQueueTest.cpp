// An unconnected datagram socket hears of a closed port it sent to through its
// error queue: the failure names the end the datagram went to, and a notice
// about one end neither stops sends to another nor loses them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/net/Socket.h"
#include "tests/net/NetFixture.h"
#include "tests/support/TestPeer.h"

using namespace zimtest;
using namespace Osp::Net::Sockets;
using Osp::Base::E_CONNECTION_FAILED;
using Osp::Base::E_SUCCESS;
using Osp::Base::E_WOULD_BLOCK;
using Osp::Base::result;
using Osp::Net::Ip4Address;
using Osp::Net::NetEndPoint;

namespace {

class SocketErrorQueueTest : public NetTest {
protected:
    void open(bool recvErr)
    {
        ASSERT_EQ(socket.Construct(NET_SOCKET_AF_IPV4, NET_SOCKET_TYPE_DATAGRAM, NET_SOCKET_PROTOCOL_UDP), E_SUCCESS);
        if (recvErr) {
            ASSERT_EQ(socket.SetSockOpt(NET_SOCKET_IPPROTO_IP, NET_SOCKET_IP_RECVERR, 1), E_SUCCESS);
        }
        ASSERT_EQ(socket.Bind(NetEndPoint(Ip4Address(), 0)), E_SUCCESS);
    }
    result send(const NetEndPoint& to)
    {
        int sent = 0;
        return socket.SendTo("x", 1, to, sent);
    }
    // The receive result once the ICMP notice had its time to come back.
    result receiveAfterNotice()
    {
        char buffer[16];
        NetEndPoint from;
        int n = 0;
        result r = E_WOULD_BLOCK;
        for (int i = 0; i < 50 && r == E_WOULD_BLOCK; ++i) {
            r = socket.ReceiveFrom(buffer, sizeof buffer, from, n);
            if (r == E_WOULD_BLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return r;
    }

    Socket socket;
};

std::string text(const NetEndPoint& e) { return e.ToString().ToLatin1(); }

TEST_F(SocketErrorQueueTest, AClosedPortIsReportedWithTheEndItWasSentTo)
{
    const NetEndPoint closed(Ip4Address(Osp::Base::String(PEER)), freeUdpPort());
    const struct {
        bool recvErr;
        result received;
        std::string about;
    } cases[] = {
        {true, E_CONNECTION_FAILED, text(closed)},
        {false, E_WOULD_BLOCK, "0.0.0.0:0"},  // unconnected and not asked: the notice is not heard
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recvErr ? "with the error queue" : "without");
        socket.Close();
        open(c.recvErr);
        ASSERT_EQ(send(closed), E_SUCCESS);
        EXPECT_EQ(receiveAfterNotice(), c.received);
        EXPECT_EQ(text(socket.GetLastErrorEndPoint()), c.about);
        EXPECT_EQ(receiveAfterNotice(), E_WOULD_BLOCK) << "reported once";
    }
}

// Hears the notices and leaves the reading for later, so that a notice the
// loop took from the queue waits in the socket.
struct IdleListener : ISocketEventListener {
    int ready = 0;
    void OnSocketConnected(Socket&) override {}
    void OnSocketClosed(Socket&, NetSocketClosedReason) override {}
    void OnSocketReadyToReceive(Socket&) override { ++ready; }
    void OnSocketReadyToSend(Socket&) override {}
    void OnSocketAccept(Socket&) override {}
};

TEST_F(SocketErrorQueueTest, ANoticeAboutOneEndDoesNotStopSendsToAnother)
{
    TestPeer alive(PEER, port);
    ASSERT_TRUE(alive.ok());
    const NetEndPoint closed(Ip4Address(Osp::Base::String(PEER)), freeUdpPort());
    for (bool loopTookIt : {false, true}) {
        SCOPED_TRACE(loopTookIt ? "the loop took the notice" : "the next send meets it");
        socket.Close();
        open(true);
        IdleListener listener;
        if (loopTookIt) {
            socket.AddSocketListener(listener);
            socket.AsyncSelectByListener(NET_SOCKET_EVENT_READ);
        }
        alive.clear();
        ASSERT_EQ(send(closed), E_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the notice is back by now
        if (loopTookIt) {
            ASSERT_TRUE(pumpUntil([&] { return listener.ready > 0; }));
        }
        EXPECT_EQ(send(NetEndPoint(Ip4Address(Osp::Base::String(PEER)), port)), E_SUCCESS);
        ASSERT_TRUE(pumpUntil([&] { return !alive.received().empty(); }));
        // The notice is still there for the reader, naming the closed end.
        EXPECT_EQ(receiveAfterNotice(), E_CONNECTION_FAILED);
        EXPECT_EQ(text(socket.GetLastErrorEndPoint()), text(closed));
        // One about the end itself does stop the next send there.
        ASSERT_EQ(send(closed), E_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (loopTookIt) {
            ASSERT_TRUE(pumpUntil([&] { return listener.ready > 1; }));
        }
        EXPECT_EQ(send(closed), E_CONNECTION_FAILED);
        EXPECT_EQ(text(socket.GetLastErrorEndPoint()), text(closed));
    }
}

}  // namespace
