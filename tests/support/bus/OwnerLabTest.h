#pragma once
// A lab test with a PC owner: a private session bus and a notification daemon
// on it that shows the owner's questions, so the service in the lab can ask
// about new phones and the test can answer as the owner would. Skipped, with
// why, where namespaces or the bus cannot be made.

#include <memory>

#include "tests/support/LabTest.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/bus/FakeNotificationDaemon.h"

namespace zimtest {

class OwnerLabTest : public LabTest {
protected:
    void SetUp() override;

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotificationDaemon> daemon;
};

}  // namespace zimtest
