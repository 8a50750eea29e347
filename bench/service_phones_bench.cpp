// Reading the approved list as it grows: 2,000 to 200,000 lines, a quarter of
// them naming an id again (the later line wins). Prints the time per line at
// each size and the ratio of the largest to the smallest (1 is linear; a list
// read by searching what was read before grows with the size). Also the disk
// writes that last-seen costs while 200 clients, each approved, ask every 5 s
// for ten minutes of their clock.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "service/approval/ApprovalStore.h"

using namespace zimsvc;
namespace fs = std::filesystem;

namespace {

double secondsToRead(const fs::path& folder, int lines)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        std::ofstream out(folder / "phones");
        for (int i = 0; i < lines; ++i)
            out << "phone\tid" << (i % (lines * 3 / 4)) << "\tn\t10.0.0.2\t2027-01-01T00:00:00Z\t-\n";
    }
    ApprovalStore store(folder.string());
    const auto start = std::chrono::steady_clock::now();
    if (!store.load()) std::fprintf(stderr, "cannot read: %s\n", store.error().c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    const fs::path folder = fs::temp_directory_path() / ("zim_phones_bench_" + std::to_string(getpid()));
    double first = 0, last = 0;
    for (int lines : {2000, 20000, 200000}) {
        double best = 1e9;
        for (int round = 0; round < 3; ++round) best = std::min(best, secondsToRead(folder, lines));
        const double perLine = best / lines * 1e9;
        if (first == 0) first = perLine;
        last = perLine;
        std::printf("phones file of %6d lines read in %8.2f ms: %6.0f ns a line\n", lines, best * 1000, perLine);
    }
    std::printf("time a line, 200,000 lines / 2,000 lines: %.2f (goal: about 1, linear)\n", last / first);

    // Last-seen: 200 approved clients, each heard every 5 s for 10 minutes.
    fs::remove_all(folder);
    ApprovalStore store(folder.string());
    store.load();
    for (int i = 0; i < 200; ++i) {
        Client c;
        c.kind = ApprovalStore::KIND_PHONE;
        c.id = "client" + std::to_string(i);
        store.approve(c);
    }
    int writes = 0;
    fs::file_time_type stamp = fs::last_write_time(folder / "phones");
    const time_t t0 = time(nullptr);
    for (int second = 0; second < 600; second += 5)
        for (int i = 0; i < 200; ++i) {
            store.noteSeen("client" + std::to_string(i), 0x0a000002, t0 + second);
            const fs::file_time_type now = fs::last_write_time(folder / "phones");
            if (now != stamp) ++writes;
            stamp = now;
        }
    std::printf(
        "last-seen of 200 clients asking every 5 s for 10 minutes: %d writes of the list (goal: one at each "
        "client's first sighting, then one a minute: 200 + 10)\n",
        writes);
    fs::remove_all(folder);
    return 0;
}
