// Two PCs, each running the service and the remote, in throwaway namespaces
// joined by a veth pair, and a phone of its own beside each PC. Each remote
// leaves its PC's discovery port to the service: it opens its session with
// its own PC's service over loopback, its open requests reach the other PC's
// service too (which confirms them), and each service goes on serving the
// third phone. With its own service gone, a remote opens its session with the
// other PC. Skipped, with the reason, when not root or without ip.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/device/DeviceProfile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessRemote.h"
#include "tests/support/NetLab.h"

namespace fs = std::filesystem;
using namespace zimtest;

namespace {

class BesideServiceLanTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
        Osp::Device::profile().localAddress.clear();
        Osp::Device::profile().broadcastRedirect.clear();
    }
    pid_t service(const std::string& where, const std::string& name)
    {
        const fs::path bin(ZIM_BINARY_DIR);
        return lab.spawn(where,
                         {(bin / "zim-media-service").string(), "--player", "simulated", "--log", "--approve-all"},
                         (scratch / (name + ".log")).string());
    }
    pid_t remote(const std::string& where, const std::string& name, double seconds)
    {
        fs::create_directories(scratch / name);
        return lab.spawn(where, headlessRemoteArgs(scratch / name, seconds), (scratch / name / "remote.log").string());
    }
    std::string log(const std::string& name) { return readFile(scratch / name); }
    void finish(pid_t pid)
    {
        ASSERT_GT(pid, 0);
        const int status = waitFor(pid, 40);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    NetLab lab;
};

TEST_F(BesideServiceLanTest, EachRemoteReachesBothPcsAndEachServiceKeepsItsOtherPhone)
{
    const std::string a = lab.addHost(), b = lab.addHost(), p = lab.addHost(), q = lab.addHost();
    ASSERT_FALSE(a.empty() || b.empty() || p.empty() || q.empty()) << lab.lastError();
    ASSERT_TRUE(lab.link(a, "10.88.0.1/24", b, "10.88.0.2/24")) << lab.lastError();
    ASSERT_TRUE(lab.link(p, "10.88.1.2/24", a, "10.88.1.1/24")) << lab.lastError();
    ASSERT_TRUE(lab.link(q, "10.88.2.2/24", b, "10.88.2.1/24")) << lab.lastError();
    // Each PC's searches leave by the link to the other PC.
    ASSERT_TRUE(lab.ip(a, {"route", "add", "default", "via", "10.88.0.2"})) << lab.lastError();
    ASSERT_TRUE(lab.ip(b, {"route", "add", "default", "via", "10.88.0.1"})) << lab.lastError();

    const pid_t serviceA = service(a, "serviceA"), serviceB = service(b, "serviceB");
    ASSERT_GT(serviceA, 0);
    ASSERT_GT(serviceB, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t remoteA = remote(a, "remoteA", 5), remoteB = remote(b, "remoteB", 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const pid_t phoneP = remote(p, "phoneP", 3), phoneQ = remote(q, "phoneQ", 3);
    finish(remoteA);
    finish(remoteB);
    finish(phoneP);
    finish(phoneQ);

    struct Pc {
        const char* remote;
        const char* phone;
        const char* service;
        const char* otherService;
        const char* self;   // the PC's address facing the other PC
        const char* other;  // the other PC's
        const char* facingPhone;
    };
    const Pc pcs[] = {{"remoteA", "phoneP", "serviceA.log", "serviceB.log", "10.88.0.1", "10.88.0.2", "10.88.1.1"},
                      {"remoteB", "phoneQ", "serviceB.log", "serviceA.log", "10.88.0.2", "10.88.0.1", "10.88.2.1"}};
    for (const Pc& pc : pcs) {
        SCOPED_TRACE(pc.remote);
        const std::string remoteLog = log(std::string(pc.remote) + "/remote.log");
        // Its own PC's service, over loopback.
        EXPECT_NE(remoteLog.find("session open with 127.0.0.1:"), std::string::npos) << remoteLog;
        // The other PC offered, was asked, and confirmed.
        EXPECT_NE(remoteLog.find(std::string("bytes: server;media;") + pc.other + ";"), std::string::npos) << remoteLog;
        const std::string other = log(pc.otherService);
        EXPECT_NE(other.find(std::string("send discovery ") + pc.self + ":"), std::string::npos) << other;
        EXPECT_NE(other.find(std::string("\"connect;media;") + pc.other + ";"), std::string::npos) << other;
        // The remote does not hold its PC's discovery port, so the third phone is served.
        const std::string phoneLog = log(std::string(pc.phone) + "/remote.log");
        EXPECT_NE(phoneLog.find(std::string("session open with ") + pc.facingPhone + ":"), std::string::npos)
            << phoneLog << log(pc.service);
    }

    // Service A gone: A's remote opens its session with B, while B still
    // serves its own remote and its phone.
    lab.stop(serviceA);
    const pid_t again = remote(a, "remoteA2", 4), remoteB2 = remote(b, "remoteB2", 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const pid_t phoneQ2 = remote(q, "phoneQ2", 3);
    finish(again);
    finish(remoteB2);
    finish(phoneQ2);
    const std::string toB = log("remoteA2/remote.log");
    EXPECT_NE(toB.find("session open with 10.88.0.2:"), std::string::npos) << toB;
    EXPECT_NE(log("remoteB2/remote.log").find("session open with 127.0.0.1:"), std::string::npos)
        << log("remoteB2/remote.log");
    EXPECT_NE(log("phoneQ2/remote.log").find("session open with 10.88.2.1:"), std::string::npos)
        << log("phoneQ2/remote.log");
    lab.stop(serviceB);
}

}  // namespace
