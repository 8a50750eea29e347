// The service's one logger: one prefix and a level word on a terminal or in a
// file, the journal's priority instead when standard error is the journal, one
// line per entry whatever the text holds.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "service/log/ServiceLog.h"

using zimsvc::ServiceLog;
using Level = ServiceLog::Level;

namespace {

TEST(ServiceLog, OnePrefixALevelAndOneLinePerEntry)
{
    const struct {
        Level level;
        const char* text;
        bool journal;
        const char* line;
    } rows[] = {
        {Level::ERROR, "cannot bind 0.0.0.0:6633", false, "zim-media-service: error: cannot bind 0.0.0.0:6633\n"},
        {Level::WARNING, "no web remote", false, "zim-media-service: warning: no web remote\n"},
        {Level::INFO, "driving mpv", false, "zim-media-service: driving mpv\n"},
        // The datagram trace is read by scripts: no prefix.
        {Level::TRACE, "recv command 127.0.0.1:6634 \"media.next\"", false,
         "recv command 127.0.0.1:6634 \"media.next\"\n"},
        // The journal names the program itself and reads the priority.
        {Level::ERROR, "cannot bind", true, "<3>error: cannot bind\n"},
        {Level::WARNING, "no web remote", true, "<4>warning: no web remote\n"},
        {Level::INFO, "driving mpv", true, "<6>driving mpv\n"},
        {Level::TRACE, "send command", true, "<7>send command\n"},
        // A text that holds line breaks stays one entry.
        {Level::INFO, "two\nlines\r", false, "zim-media-service: two lines \n"},
    };
    for (const auto& r : rows) EXPECT_EQ(ServiceLog::format(r.level, r.text, r.journal), r.line) << r.text;
}

TEST(ServiceLog, TheJournalIsTheStreamItNames)
{
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    struct stat st {};
    ASSERT_EQ(fstat(fileno(file), &st), 0);
    const std::string mine = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const std::string other = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
    const char* before = std::getenv("JOURNAL_STREAM");
    const std::string kept = before ? before : "";

    unsetenv("JOURNAL_STREAM");
    EXPECT_FALSE(ServiceLog::isJournal(file));
    setenv("JOURNAL_STREAM", other.c_str(), 1);
    EXPECT_FALSE(ServiceLog::isJournal(file)) << "another stream: a pipe or file the journal did not give";
    setenv("JOURNAL_STREAM", mine.c_str(), 1);
    EXPECT_TRUE(ServiceLog::isJournal(file));

    // What goes to that stream is in the journal's form.
    FILE* was = ServiceLog::setOutput(file);
    ServiceLog::warning("held back");
    ServiceLog::setOutput(was);
    std::rewind(file);
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, file);
    EXPECT_EQ(std::string(buf, n), "<4>warning: held back\n");
    std::fclose(file);

    if (before) setenv("JOURNAL_STREAM", kept.c_str(), 1);
    else unsetenv("JOURNAL_STREAM");
}

}  // namespace
