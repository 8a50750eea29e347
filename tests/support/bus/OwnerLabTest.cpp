/*
 * Brings up the lab, then the bus, then the daemon on it, stopping at the first that is missing.
 */
#include "tests/support/bus/OwnerLabTest.h"

namespace zimtest {

void OwnerLabTest::SetUp()
{
    LabTest::SetUp();
    if (IsSkipped()) return;
    bus = std::make_unique<PrivateBus>(true);
    if (!bus->ok()) GTEST_SKIP() << "no private D-Bus: " << bus->why();
    daemon = std::make_unique<FakeNotificationDaemon>(bus->address());
    ASSERT_TRUE(daemon->ok()) << daemon->why();
}

}  // namespace zimtest
