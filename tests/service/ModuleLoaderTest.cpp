// The service's modules are taken only when their table is the one this
// service was built with; every other module (of another shape or version,
// without its entry, not a shared object at all, or missing) is refused with
// one line that says why, and the service goes on without it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "service/base/InstallLayout.h"
#include "service/base/ModuleLoader.h"

using zimsvc::ModuleKind;
using zimsvc::ModuleLoader;
using zimsvc::ModuleStamp;

namespace {

constexpr int TEST_ABI = 7;

const ModuleStamp* load(const char* fileName, std::string& why)
{
    const ModuleKind kind{fileName, "zimTestModule", TEST_ABI, "the test module"};
    return ModuleLoader::load<ModuleStamp>(kind, why);
}

}  // namespace

TEST(ModuleLoader, TakesOnlyATableOfItsOwnShapeAndVersion)
{
    struct Case {
        const char* fileName;
        bool taken;
        const char* why;  // the start of the refusal
    };
    const Case cases[] = {
        {"zim-test-module-good.so", true, ""},
        {"zim-test-module-abi.so", false, "the test module "},
        {"zim-test-module-version.so", false, "the test module "},
        {"zim-test-module-no-entry.so", false, "the test module "},
        {"zim-test-module-missing.so", false, "the test module zim-test-module-missing.so is not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        std::string why;
        const ModuleStamp* stamp = load(c.fileName, why);
        EXPECT_EQ(stamp != nullptr, c.taken) << why;
        if (c.taken) {
            ASSERT_NE(stamp, nullptr);
            EXPECT_EQ(stamp->abi, TEST_ABI);
            continue;
        }
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        if (std::string(c.fileName) != "zim-test-module-missing.so") {
            EXPECT_NE(why.find("belongs to another version of the service"), std::string::npos) << why;
        }
    }
}

TEST(ModuleLoader, AFileThatIsNoSharedObjectIsRefusedWithTheLoadersReason)
{
    const std::string name = "zim-test-module-junk-" + std::to_string(getpid()) + ".so";
    const std::filesystem::path junk = zimsvc::InstallLayout::besideExecutable(name);
    std::ofstream(junk) << "not a shared object\n";
    std::string why;
    EXPECT_EQ(load(name.c_str(), why), nullptr);
    std::filesystem::remove(junk);
    EXPECT_EQ(why.rfind("cannot load the test module: ", 0), 0u) << why;
}
