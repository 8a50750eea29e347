#pragma once
// Helpers for tests that run the real programs: starting and waiting for them,
// reading their files, finding skin objects to tap and screen-dump lines.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zimtest {

std::string readFile(const std::filesystem::path& p);
// Starts a program (looked up on PATH when argv[0] has no slash) with stdout
// and stderr into log; the pid, or -1.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& log);
// Waits for a child for at most limitSeconds, then kills it; its status, or -1.
int waitFor(pid_t pid, int limitSeconds);

struct SkinPlace {
    int x = 0, y = 0, moveX = 0;
};
// Centre (and travel) of an object of the shipped skin, so a script taps
// wherever the skin puts it.
SkinPlace placeOf(const std::string& keyword, const std::string& name);
// The last line of the object with this id in a screen dump.
std::string dumpLine(const std::string& dump, int id);

}  // namespace zimtest
