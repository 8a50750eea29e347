// The real remote against the real service on a lossy, slow LAN: two hosts in
// throwaway namespaces, each dropping a share of the UDP datagrams it receives
// (nftables) and, for the delayed rows, joined through vde switches and a
// wirefilter that holds each frame 100 +- 50 ms each way. Each run is 30 s
// with four taps on "next" (at 8, 14, 20 and 28 s), so "title right at exit"
// also says whether the last change showed within 2 s. Prints per condition
// the session-open time from the remote's start, median (max); the taps that
// reached the service, median (min) of 4; the runs whose remote showed the
// service's title at exit; how many opened within 6 and 12 s; and how many
// showed every title change within 2 and 4 s of the tap that made it (a
// change that had not arrived by the exit counts as late).
// Root only; the runs of one condition go side by side. Run it by hand:
//   sudo build/service_lossy_lan_bench [RUNS [CONDITION-TEXT]]   (only the conditions naming it)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LossyLan.h"
#include "tests/support/NetLab.h"

namespace fs = std::filesystem;
using namespace zimtest;

namespace {

struct Condition {
    const char* name;
    int loss, delayMs, jitterMs;
};

const Condition CONDITIONS[] = {
    {"clean", 0, 0, 0},      {"5 % loss", 5, 0, 0},        {"20 % loss", 20, 0, 0},
    {"40 % loss", 40, 0, 0}, {"100 +- 50 ms", 0, 100, 50}, {"20 % loss + 100 +- 50 ms", 20, 100, 50},
};

const std::vector<int> TAPS{8000, 14000, 20000, 28000};
constexpr double RUN_SECONDS = 30;

LossyRunResult oneRun(const Condition& c, const fs::path& dir, std::string& error)
{
    NetLab lab;
    if (!lab.usable()) {
        error = lab.skipReason();
        return {};
    }
    fs::create_directories(dir);
    LossyLan lan(lab, dir, 60, c.delayMs, c.jitterMs);
    if (!lan.ok() || (c.loss > 0 && !lan.setLoss(c.loss))) {
        error = lan.error();
        return {};
    }
    const pid_t service = lan.startService("service.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    LossyRunResult r = lan.runRemote(RUN_SECONDS, TAPS, "service.log");
    lab.stop(service);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const fs::path root = fs::temp_directory_path() / ("zim_lossy_bench_" + std::to_string(::getpid()));
    std::printf(
        "| condition | session open, median (max) | taps reaching the service, median (min) of %zu | "
        "title right at exit | open within 6 s / 12 s | every title within 2 s / 4 s |\n|---|---|---|---|---|---|\n",
        TAPS.size());
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Condition& c : CONDITIONS) {
        if (std::string(c.name).find(only) == std::string::npos) continue;
        std::vector<LossyRunResult> results(runs);
        std::vector<std::string> errors(runs);
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; ++i)
            threads.emplace_back([&, i] {
                results[i] =
                    oneRun(c, root / (std::to_string(&c - CONDITIONS) + "-run" + std::to_string(i)), errors[i]);
            });
        for (std::thread& t : threads) t.join();
        for (const std::string& e : errors)
            if (!e.empty()) {
                std::fprintf(stderr, "lossy LAN benchmark: %s\n", e.c_str());
                return 1;
            }
        std::vector<double> opens;
        std::vector<int> taps;
        int right = 0, within6 = 0, within12 = 0, never = 0, title2 = 0, title4 = 0;
        for (const LossyRunResult& r : results) {
            // A run that never opened counts as the whole run.
            opens.push_back(r.sessionOpenMs < 0 ? RUN_SECONDS : r.sessionOpenMs / 1000.0);
            never += r.sessionOpenMs < 0;
            taps.push_back(r.tapsReached);
            right += r.titleRight;
            within6 += r.sessionOpenMs >= 0 && r.sessionOpenMs <= 6000;
            within12 += r.sessionOpenMs >= 0 && r.sessionOpenMs <= 12000;
            const bool shown = !r.worstTitleAtExit && r.sessionOpenMs >= 0;
            title2 += shown && r.worstTitleMs <= 2000;
            title4 += shown && r.worstTitleMs <= 4000;
        }
        std::sort(opens.begin(), opens.end());
        std::sort(taps.begin(), taps.end());
        std::printf("| %s | %.2f s (%.2f)%s | %d (%d) | %d/%d | %d/%d, %d/%d | %d/%d, %d/%d |\n", c.name,
                    opens[opens.size() / 2], opens.back(), never ? " (some never)" : "", taps[taps.size() / 2],
                    taps.front(), right, runs, within6, runs, within12, runs, title2, runs, title4, runs);
        std::fflush(stdout);
    }
    std::error_code ec;
    if (!std::getenv("ZIM_KEEP")) fs::remove_all(root, ec);
    return 0;
}
