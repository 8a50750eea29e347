#pragma once
// In CI (environment CI=true) a skipped test fails. A test skips when the
// machine lacks something it needs (network namespaces, a D-Bus daemon, a
// display, a browser, a font); on a developer's machine that stays a visible
// skip, but in CI it would hide that the test never ran. Every test program
// built by tests/tests.cmake carries the guard, so a plain GTEST_SKIP() is
// all a test needs.
//
// A skip for a case that cannot apply to this machine at all (a processor
// feature it lacks, a golden image just rewritten on request) starts its
// message with NOT_APPLICABLE and stays a skip in CI:
//   GTEST_SKIP() << zimtest::NOT_APPLICABLE << "avx2 does not run here";

#include <string>

namespace zimtest {

inline constexpr const char* NOT_APPLICABLE = "not applicable here: ";

class CiSkipGuard {
public:
    // True when CI is set to anything but "", "0" or "false".
    static bool inCi();
    // True when a skip with this message must fail in CI.
    static bool skipMustFail(const std::string& message);
};

}  // namespace zimtest
