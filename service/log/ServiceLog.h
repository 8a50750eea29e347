#pragma once
// The service's one logger: every line it writes about itself goes through
// here, with one prefix and a level. On a terminal or into a file a line reads
// "zim-media-service: warning: the text"; when standard error is the systemd
// journal's stream, the line starts with the journal's priority ("<4>") instead
// of the program's name, which the journal records itself, so `journalctl -p`
// filters by level. Each line is written whole in one call, so lines from the
// web server's threads never interleave inside a line.
//
// The datagram trace of --log goes through trace(): no prefix, so its lines
// stay as scripts and tests read them.
//
// Standard library and POSIX only, so the D-Bus module can use it too (it has
// its own copy: the logger holds no state but what it reads from the process's
// environment, and the stream tests set).

#include <cstdio>
#include <string>

namespace zimsvc {

class ServiceLog {
public:
    enum class Level { ERROR, WARNING, INFO, TRACE };
    static constexpr const char* PREFIX = "zim-media-service: ";

    static void error(const std::string& text) { write(Level::ERROR, text); }
    static void warning(const std::string& text) { write(Level::WARNING, text); }
    static void info(const std::string& text) { write(Level::INFO, text); }
    static void trace(const std::string& text) { write(Level::TRACE, text); }
    static void write(Level level, const std::string& text);
    // To another stream than the log's (the command line's own error output),
    // in the same form.
    static void writeTo(FILE* out, Level level, const std::string& text);

    // The line as written, with its newline.
    static std::string format(Level level, const std::string& text, bool journal);
    // Where the lines go, standard error unless a test set another stream;
    // returns the one before.
    static FILE* setOutput(FILE* out);
    // Whether this stream is the systemd journal's (JOURNAL_STREAM names it).
    static bool isJournal(FILE* out);
};

}  // namespace zimsvc
