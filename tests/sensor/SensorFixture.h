#pragma once
// A constructed sensor manager over a fresh sensor source, on the manual clock.

#include <vector>

#include "net/bCallback.h"
#include "platform/uix/SensorManager.h"
#include "platform/uix/internal/SensorHub.h"
#include "tests/support/DeviceTest.h"

namespace zimtest {

class SensorTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        hub().reset();
        ASSERT_EQ(manager.Construct(), Osp::Base::E_SUCCESS);
    }
    void TearDown() override
    {
        hub().reset();
        DeviceTest::TearDown();
    }
    static Osp::Uix::SensorHub& hub() { return Osp::Uix::SensorHub::instance(); }

    Osp::Uix::SensorManager manager;
};

// Counts the events it receives and keeps the last name and data.
struct EventCounter : bCallback {
    void onCallback(const Osp::Base::String& name, bCaller*, void* data) override
    {
        ++count;
        lastName = name;
        lastData = data;
    }
    int count = 0;
    Osp::Base::String lastName;
    void* lastData = nullptr;
};

}  // namespace zimtest
