#pragma once
// One test on a fresh device inside throwaway network namespaces (NetLab):
// skipped, with why, where namespaces cannot be made; the broadcast redirect
// and the local address off, since inside the lab the phone finds its
// networks as a real one does.

#include <string>

#include "tests/support/DeviceTest.h"
#include "tests/support/NetLab.h"

namespace zimtest {

class LabTest : public DeviceTest {
protected:
    void SetUp() override;
    // A new host of the lab (a namespace of its own); empty, and the test
    // marked failed, when it cannot be made.
    std::string host();

    NetLab lab;
};

}  // namespace zimtest
