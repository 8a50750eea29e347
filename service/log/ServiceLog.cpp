#include "service/log/ServiceLog.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>

namespace zimsvc {

namespace {

std::atomic<FILE*> s_output{nullptr};

const char* levelWord(ServiceLog::Level level)
{
    switch (level) {
    case ServiceLog::Level::ERROR: return "error: ";
    case ServiceLog::Level::WARNING: return "warning: ";
    case ServiceLog::Level::INFO:
    case ServiceLog::Level::TRACE: return "";
    }
    return "";
}

// syslog's priorities, as the journal reads them at the start of a line.
const char* journalPriority(ServiceLog::Level level)
{
    switch (level) {
    case ServiceLog::Level::ERROR: return "<3>";
    case ServiceLog::Level::WARNING: return "<4>";
    case ServiceLog::Level::INFO: return "<6>";
    case ServiceLog::Level::TRACE: return "<7>";
    }
    return "<6>";
}

}  // namespace

std::string ServiceLog::format(Level level, const std::string& text, bool journal)
{
    std::string line = journal ? journalPriority(level) : level == Level::TRACE ? "" : PREFIX;
    line += levelWord(level);
    // One entry per line: a text with line breaks in it stays one line.
    for (char c : text) line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';
    return line;
}

bool ServiceLog::isJournal(FILE* out)
{
    // "device:inode" of the stream the journal gave the service.
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream || !out) return false;
    struct stat st {};
    if (fstat(fileno(out), &st) != 0) return false;
    unsigned long long dev = 0, ino = 0;
    if (std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
    return dev == static_cast<unsigned long long>(st.st_dev) && ino == static_cast<unsigned long long>(st.st_ino);
}

FILE* ServiceLog::setOutput(FILE* out) { return s_output.exchange(out); }

void ServiceLog::writeTo(FILE* out, Level level, const std::string& text)
{
    if (!out) return;
    std::string line = format(level, text, isJournal(out));
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

void ServiceLog::write(Level level, const std::string& text)
{
    FILE* out = s_output.load();
    writeTo(out ? out : stderr, level, text);
}

}  // namespace zimsvc
