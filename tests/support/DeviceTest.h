#pragma once
// One test on a fresh device: a default device profile whose /Res and /Home
// lie in an empty scratch folder of the test's own, broadcasts and the local
// address on loopback, an empty event loop and the manual clock. Everything
// is put back afterwards. The scratch folders of one test process share a
// parent unique to the process, removed when the process ends, so checkouts
// testing side by side never meet.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/Clock.h"
#include "platform/device/EventLoop.h"

namespace zimtest {

// This process's scratch parent, made on first use.
const std::filesystem::path& processScratch();

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path scratch;  // this test's folder: <scratch>/res and <scratch>/home
    Osp::Device::ManualClock clock;
};

}  // namespace zimtest
