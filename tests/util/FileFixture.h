#pragma once
// A scratch device (/Res and /Home in the test's own folder) and an
// application object to collect trace lines.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/bApp.h"
#include "platform/base/String.h"
#include "platform/device/DeviceProfile.h"
#include "tests/support/DeviceTest.h"

namespace zimtest {

class FileFixture : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        m_root = scratch;
    }

    // Host path of a device path below /Res or /Home ("res/x", "home/Media/y").
    std::filesystem::path host(const std::string& rel) const { return m_root / rel; }

    void put(const std::string& rel, const std::string& bytes)
    {
        std::filesystem::create_directories(host(rel).parent_path());
        std::ofstream(host(rel), std::ios::binary) << bytes;
    }

    std::string get(const std::string& rel) const
    {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Trace lines, newest first.
    std::string trace(int i) const
    {
        const Osp::Base::String* s = m_app.traceLine(i);
        return s ? s->ToUtf8() : std::string("<none>");
    }

    std::filesystem::path m_root;
    bApp m_app;
};

}  // namespace zimtest
