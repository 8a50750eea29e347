#pragma once
// One test on a fresh device inside throwaway network namespaces (NetLab):
// skipped, with why, where namespaces cannot be made; the broadcast redirect
// and the local address off, since inside the lab the phone finds its
// networks as a real one does.

#include "tests/support/DeviceTest.h"
#include "tests/support/NetLab.h"

namespace zimtest {

class LabTest : public DeviceTest {
protected:
    void SetUp() override;

    NetLab lab;
};

}  // namespace zimtest
