#pragma once
// Manual clock, empty loop and a loopback-only device profile for one test.
// Broadcasts are redirected to the peer address, so nothing leaves 127.0.0.0/8.

#include <string>
#include <vector>

#include "net/bCallback.h"
#include "net/bCaller.h"
#include "platform/base/String.h"
#include "platform/device/DeviceProfile.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/NetLoop.h"

namespace zimtest {

class NetTest : public DeviceTest {
protected:
    static constexpr const char* PEER = "127.0.0.2";
    static constexpr const char* PHONE = "127.0.0.1";

    void SetUp() override
    {
        DeviceTest::SetUp();
        auto& p = Osp::Device::profile();
        p.broadcastRedirect = PEER;
        p.localAddress = PHONE;
        p.wifi = Osp::Device::WifiMode::ON;
        p.wifiSwitchDelayMs = 300;
        p.macAddress = "02:00:00:00:00:01";
        port = freeUdpPort();
        ASSERT_NE(port, 0);
    }

    int port = 0;
};

// Records every named event as "name" or "name:text" (when data is a string event).
struct Recorder : bCallback {
    std::vector<std::string> events;
    std::vector<bCaller*> callers;
    void onCallback(const Osp::Base::String& name, bCaller* caller, void* data) override
    {
        std::string e = name.ToLatin1();
        bool textData = name.EqualsIgnoreCase(u"socket_string") || name.EqualsIgnoreCase(u"peer_open") ||
                        name.EqualsIgnoreCase(u"peer_close") || name.EqualsIgnoreCase(u"connection_init");
        if (textData && data) e += ":" + static_cast<const Osp::Base::String*>(data)->ToLatin1();
        events.push_back(e);
        callers.push_back(caller);
    }
};

}  // namespace zimtest
