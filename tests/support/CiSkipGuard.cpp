#include "tests/support/CiSkipGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace zimtest {

bool CiSkipGuard::inCi()
{
    const char* ci = std::getenv("CI");
    if (!ci) return false;
    const std::string_view value(ci);
    return !value.empty() && value != "0" && value != "false";
}

bool CiSkipGuard::skipMustFail(const std::string& message)
{
    // GTEST_SKIP() puts "Skipped" and a line break before the test's words.
    std::string_view words(message);
    constexpr std::string_view SKIPPED = "Skipped\n";
    if (words.substr(0, SKIPPED.size()) == SKIPPED) words.remove_prefix(SKIPPED.size());
    return words.substr(0, std::string_view(NOT_APPLICABLE).size()) != NOT_APPLICABLE;
}

namespace {

// Turns the skip into a failure in OnTestEnd, which runs before the result
// printer's (end events go to listeners in reverse order), so the test is
// reported and counted as failed.
class SkipListener : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override
    {
        const testing::TestResult& result = *info.result();
        if (!result.Skipped()) return;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped() && CiSkipGuard::skipMustFail(part.message())) {
                ADD_FAILURE() << "skipped in CI (CI=" << std::getenv("CI")
                              << "): what this test needs must be on the CI machine";
                return;
            }
        }
    }
};

const bool REGISTERED = [] {
    if (CiSkipGuard::inCi()) testing::UnitTest::GetInstance()->listeners().Append(new SkipListener);
    return true;
}();

}  // namespace

}  // namespace zimtest
