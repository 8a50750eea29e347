#pragma once
// A scratch device: /Res and /Home in a fresh temporary folder, and an
// application object to collect trace lines.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/bApp.h"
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
    }
    void TearDown() override
    {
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
    std::string trace(int i) const
    {
        const Osp::Base::String* s = m_app.traceLine(i);
        return s ? s->ToUtf8() : std::string("<none>");
    }

    std::filesystem::path m_root;
    Osp::Device::DeviceProfile m_saved;
    bApp m_app;
};

}  // namespace zimtest
