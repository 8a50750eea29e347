#pragma once
// A scratch device (/Res and /Home in the test's own folder) and the shell's
// trace hook collecting lines (no application object: util/ sits below app/).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bShell.h"
#include "platform/base/Result.h"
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
        lines().clear();
        bShell::setTraceHandler([](const Osp::Base::String& text, unsigned long result) {
            lines().insert(lines().begin(), (text + Osp::Base::String(Osp::Base::GetErrorMessage(result))).ToUtf8());
        });
    }
    void TearDown() override
    {
        bShell::setTraceHandler(nullptr);
        DeviceTest::TearDown();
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
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> traced;
        return traced;
    }
    std::string trace(int i) const
    {
        return i >= 0 && i < static_cast<int>(lines().size()) ? lines()[i] : std::string("<none>");
    }

    std::filesystem::path m_root;
};

}  // namespace zimtest
