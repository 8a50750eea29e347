// What a save killed between its temporary and the rename leaves behind is
// removed at the next start, and only that.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/app/AppRegistry.h"
#include "tests/support/DeviceTest.h"

namespace fs = std::filesystem;
using Osp::App::AppRegistry;

namespace {

class RegistryLeftovers : public zimtest::DeviceTest {};

TEST_F(RegistryLeftovers, OldTemporariesOfTheFileGoOthersStay)
{
    const fs::path dir = scratch / "leftovers";
    fs::create_directories(dir);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const struct {
        const char* name;
        bool aged;
        bool stays;
    } rows[] = {
        {"registry.txt.a1B2c3", true, false}, {"registry.txt.ZZZZZZ", true, false},
        {"registry.txt.a1B2c3x", true, true},  // not a temporary of ours: seven characters
        {"registry.txt.a1-2c3", true, true},  {"other.txt.a1B2c3", true, true},
        {"registry.txt.q9w8e7", false, true},  // a save in another process may be writing it now
    };
    for (const auto& r : rows) {
        std::ofstream(dir / r.name) << "x";
        if (r.aged) fs::last_write_time(dir / r.name, old);
    }
    std::ofstream(dir / "registry.txt") << "i kept=7\n";

    AppRegistry registry;
    ASSERT_EQ(registry.Construct((dir / "registry.txt").string()), Osp::Base::E_SUCCESS);
    for (const auto& r : rows) EXPECT_EQ(fs::exists(dir / r.name), r.stays) << r.name;
    int kept = 0;
    EXPECT_EQ(registry.Get("kept", kept), Osp::Base::E_SUCCESS);
    EXPECT_EQ(kept, 7);
}

}  // namespace
