#pragma once
// Installs a manual device clock and an empty event loop for one test.

#include <gtest/gtest.h>

#include "platform/device/Clock.h"
#include "platform/device/EventLoop.h"

namespace zimtest {

class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Osp::Device::EventLoop::instance().reset();
        Osp::Device::setClock(&clock);
    }
    void TearDown() override
    {
        Osp::Device::EventLoop::instance().reset();
        Osp::Device::setClock(nullptr);
    }
    Osp::Device::ManualClock clock;
};

}  // namespace zimtest
