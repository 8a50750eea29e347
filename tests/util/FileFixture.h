#pragma once
// A scratch device: /Res and /Home in a fresh temporary folder, and the
// shell's trace hook collecting lines (no application object: util/ sits
// below app/).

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

namespace zimtest {

class FileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::filesystem::temp_directory_path() /
                 (std::string("zim_file_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "res");
        std::filesystem::create_directories(m_root / "home");
        m_saved = Osp::Device::profile();
        Osp::Device::profile().resDir = (m_root / "res").string();
        Osp::Device::profile().homeDir = (m_root / "home").string();
        lines().clear();
        bShell::setTraceHandler([](const Osp::Base::String& text, unsigned long result) {
            lines().insert(lines().begin(), (text + Osp::Base::String(Osp::Base::GetErrorMessage(result))).ToUtf8());
        });
    }
    void TearDown() override
    {
        bShell::setTraceHandler(nullptr);
        Osp::Device::profile() = m_saved;
        std::filesystem::remove_all(m_root);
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
    Osp::Device::DeviceProfile m_saved;
};

}  // namespace zimtest
