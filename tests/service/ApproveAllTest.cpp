// Letting every phone in is a choice made at start, by option or setting, and
// the service says so in a warning; a setting it does not understand is named
// and changes nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/NetLoop.h"

namespace fs = std::filesystem;

namespace {

// Starts the service as a child process once for each table row and judges it by the log it
// leaves. A row writes its settings, waits for the start line, stops the process, then searches
// the text. The start line must be there, or a missing warning would prove nothing.
const std::string WARNING = "warning: every phone on the network may control the player";

TEST(ServiceApproveAll, TheOptionOrTheSettingIsAnnouncedWithAWarningAtStart)
{
    const struct {
        const char* name;
        bool option;
        std::string settings;
        bool warned;
        std::string alsoSaid;
    } cases[] = {
        {"neither", false, "", false, ""},
        {"the option", true, "", true, ""},
        {"the setting", false, "# mine\napprove-all = yes\n", true, ""},
        {"the setting off", false, "approve-all = no\n", false, ""},
        {"a setting not understood", false, "approve-all = maybe\ncolour = red\n", false,
         "approve-all wants yes or no"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each row its own directory (approve-all-1, approve-all-2 and so on),
        // so no row reads another's settings or log.
        const fs::path config = zimtest::processScratch() / ("approve-all-" + std::to_string(++n));
        fs::create_directories(config / "zim-media-service");
        // Empty settings write no file, so the first two rows start without one. The temporary
        // stream closes at the end of the statement, which puts the text in the file before the
        // service starts.
        if (!c.settings.empty()) std::ofstream(config / "zim-media-service" / "settings") << c.settings;
        const fs::path log = config / "service.log";
        int discovery = zimtest::freeUdpPort(), command = discovery;
        while (command == discovery) command = zimtest::freeUdpPort();
        const std::vector<std::string> args =
            zimtest::HeadlessService{
                .bind = "127.0.0.1", .discoveryPort = discovery, .commandPort = command, .approveAll = c.option}
                .args();
        // No session bus: the outcome must not hang on the machine's desktop.
        pid_t pid = zimtest::spawn(
            args, log, {"XDG_CONFIG_HOME=" + config.string(), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
        ASSERT_GT(pid, 0);
        // Gives up after 100 waits of 20 ms, about two seconds; the check for the start line below
        // then fails and shows the log.
        for (int i = 0; i < 100 && zimtest::readFile(log).find("listening on") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zimtest::stop(pid);
        const std::string said = zimtest::readFile(log);
        EXPECT_NE(said.find("listening on"), std::string::npos) << said;
        // Compares two booleans, so an uncalled-for warning fails just as a missing one does.
        EXPECT_EQ(said.find(WARNING) != std::string::npos, c.warned) << said;
        // A row that sets alsoSaid must also have the colour line in its settings, since both
        // messages are expected together.
        if (!c.alsoSaid.empty()) {
            EXPECT_NE(said.find(c.alsoSaid), std::string::npos) << said;
            EXPECT_NE(said.find("unknown setting \"colour\""), std::string::npos) << said;
        }
    }
}

}  // namespace
