#include "tests/support/LabTest.h"

#include "platform/device/DeviceProfile.h"

namespace zimtest {

void LabTest::SetUp()
{
    DeviceTest::SetUp();
    if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
    Osp::Device::profile().localAddress.clear();
    Osp::Device::profile().broadcastRedirect.clear();
}

}  // namespace zimtest
