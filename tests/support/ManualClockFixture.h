#pragma once
// The older name of the device fixture, for tests that only need its clock and loop.

#include "tests/support/DeviceTest.h"

namespace zimtest {

class ManualClockTest : public DeviceTest {};

}  // namespace zimtest
