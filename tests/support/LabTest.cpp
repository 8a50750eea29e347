/*
 * Puts a device test on lab networks, skipping early when the lab is unusable.
 */
#include "tests/support/LabTest.h"

#include "platform/device/DeviceProfile.h"

namespace zimtest {

void LabTest::SetUp()
{
    DeviceTest::SetUp();
    if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
    // Cleared only after the base SetUp, which sets both.
    Osp::Device::profile().localAddress.clear();
    Osp::Device::profile().broadcastRedirect.clear();
}

std::string LabTest::host()
{
    std::string h = lab.addHost();
    EXPECT_FALSE(h.empty()) << lab.lastError();
    return h;
}

}  // namespace zimtest
