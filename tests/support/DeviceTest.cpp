/*
 * Gives each test its own folder tree and a device in a known state. SetUp() makes the test's
 * folder under processScratch(), resets the device and then points the profile and clock at the
 * fixture; TearDown() resets the device, detaches the clock and deletes the folder.
 */
#include "tests/support/DeviceTest.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"

namespace zimtest {

namespace {

struct ProcessFolder {
    std::filesystem::path path;
    // mkdtemp() writes the final name into the string itself; if it fails, path stays empty and
    // SetUp() stops the test.
    ProcessFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("zim-test-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ProcessFolder()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

void resetDevice()
{
    Osp::Device::EventLoop::instance().reset();
    Osp::Device::profile() = Osp::Device::DeviceProfile{};
}

}  // namespace

const std::filesystem::path& processScratch()
{
    static ProcessFolder folder;
    return folder.path;
}

void DeviceTest::SetUp()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised names
    ASSERT_FALSE(processScratch().empty()) << "no scratch folder under " << std::filesystem::temp_directory_path();
    scratch = processScratch() / name;
    // Leftovers of an earlier run under the same name would otherwise stay in the folder.
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "res");
    std::filesystem::create_directories(scratch / "home");

    // Has to precede the assignments below, since it replaces the whole profile.
    resetDevice();
    Osp::Device::DeviceProfile& p = Osp::Device::profile();
    p.resDir = (scratch / "res").string();
    p.homeDir = (scratch / "home").string();
    p.localAddress = "127.0.0.1";
    p.broadcastRedirect = "127.0.0.2";
    Osp::Device::setClock(&clock);
}

void DeviceTest::TearDown()
{
    resetDevice();
    // The clock is a member of the fixture, so the device must let go of it before it is
    // destroyed.
    Osp::Device::setClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

}  // namespace zimtest
