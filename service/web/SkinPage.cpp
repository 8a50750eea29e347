/*
 * Loads a skin through a separate helper program and keeps the result in memory. `load` starts the
 * helper with `runHelper`, which collects its two output streams under a time and a size limit,
 * and then reads the answer line by line. For each image line `readImage` opens the file with
 * `openBeneath`, which stays inside the resource folder. What is left after the "page" line
 * becomes the JSON. `image` later finds the loaded pictures by URL.
 */
#include "service/web/SkinPage.h"

#include "service/base/InstallLayout.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/log/ServiceLog.h"

namespace zimsvc {

namespace {

constexpr const char* HELPER = "zim-media-service-skin";
constexpr int HELPER_LIMIT_MS = 10000;

// Runs the helper; its stdout, or false with why (what it said on stderr).
bool runHelper(const std::vector<std::string>& args, std::string& out, std::string& why)
{
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        why = "no pipe for the skin reader";
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 lack the close-on-exec flag, so the helper keeps 1 and 2 while
        // the pipes' own descriptors close at exec.
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write ends: while it held them, read would never report the end of
    // the helper's output.
    close(outPipe[1]);
    close(errPipe[1]);
    std::string err;
    // One end for the whole run, not for each poll: `left` shrinks every round, so a helper that
    // trickles output cannot stretch the limit.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(HELPER_LIMIT_MS);
    bool tooMuch = false;
    pollfd p[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = pid > 0 ? 2 : 0;
    while (open > 0) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0 || poll(p, 2, left) <= 0) break;
        for (int k = 0; k < 2; ++k) {
            if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[16384];
            ssize_t n = read(p[k].fd, buf, sizeof buf);
            if (n <= 0) {
                // poll skips a negative descriptor, so the stream that ended stays quiet while the
                // other is still read.
                p[k].fd = -1;
                --open;
                continue;
            }
            (k == 0 ? out : err).append(buf, static_cast<size_t>(n));
        }
        // Both streams count together. The check follows a round of at most two reads of 16384
        // bytes, so the total can pass the limit by 32768 bytes at most.
        if (out.size() + err.size() > SkinPage::MAX_OUTPUT) {
            tooMuch = true;
            break;
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    if (pid < 0) {
        why = "cannot start the skin reader";
        return false;
    }
    int status = 0;
    // A helper that has not exited yet (time over, or too much said) is killed; the second waitpid
    // then collects it, so no zombie stays behind.
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // The loader's own warnings about the skin's lines are for the log too.
    while (!err.empty() && err.back() == '\n') err.pop_back();
    if (tooMuch || !WIFEXITED(status)) {
        why = "the skin reader " + args[0] + (tooMuch ? " said too much" : " did not finish");
        return false;
    }
    // 127 is what the child exits with when execv returns, which it does only on failure.
    if (WEXITSTATUS(status) == 127) {
        why = "no skin reader at " + args[0];
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        // Only the last line becomes the error: "a\nb" gives "b". Without a line break rfind
        // returns npos, npos + 1 wraps to 0, and the whole text is taken.
        why = err.empty() ? "the skin cannot be used" : err.substr(err.rfind('\n') + 1);
        return false;
    }
    // What the skin reader warned about, a line each.
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        if (end > at) ServiceLog::warning(err.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// Opens `rel` under the folder `dir` without leaving it: a relative symbolic
// link may point elsewhere in the folder, never out of it (nor does "..").
int openBeneath(int dir, const std::string& rel)
{
    open_how how{};
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
    // Only a missing system call leads to the fallback; any other failure, such as a path that
    // leaves the folder, is final.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    // An older kernel: no symbolic link at all, step by step.
    int at = dup(dir);
    std::istringstream parts(rel);
    std::string part, next;
    std::getline(parts, part, '/');
    while (at >= 0) {
        // Reading one part ahead tells whether this one is the last. For "img/a.png", "img" is
        // opened as a folder only and "a.png" for reading.
        const bool last = !std::getline(parts, next, '/');
        if (part.empty() || part == "." || part == "..") {
            close(at);
            return -1;
        }
        const int fdNext =
            openat(at, part.c_str(),
                   O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (last ? O_RDONLY : O_PATH | O_DIRECTORY));
        close(at);
        if (last) return fdNext;
        at = fdNext;
        part = next;
    }
    return -1;
}

// A skin image's bytes: a regular file under the resource folder, not too big.
bool readImage(const std::string& resDir, const std::string& file, std::string& bytes)
{
    namespace fs = std::filesystem;
    // Compares the paths as text only: with "/a/res" as the folder, "/a/res/x/../b.png" becomes
    // "b.png", while "/a/b.png" becomes "../b.png" and is refused. Symbolic links are left to
    // openBeneath.
    const fs::path rel = fs::path(file).lexically_normal().lexically_relative(fs::path(resDir).lexically_normal());
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return false;
    const int dir = open(resDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const int fd = openBeneath(dir, rel.string());
    close(dir);
    if (fd < 0) return false;
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the file checked is the file read. An
    // empty file is refused too.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              static_cast<size_t>(st.st_size) <= SkinPage::MAX_IMAGE_BYTES;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank after fstat ends the loop early and counts as unreadable.
        ok = got == bytes.size();
    }
    close(fd);
    return ok;
}

}  // namespace

std::string SkinPage::defaultHelper()
{
    if (InstallLayout::executableDir().empty()) return HELPER;
    const std::string beside = InstallLayout::besideExecutable(HELPER);
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return InstallLayout::installedHelper(HELPER);
}

// The pointer leads into `m_images` and holds only until the next `load`; null when no URL matches
// exactly.
const SkinPage::Image* SkinPage::image(const std::string& url) const
{
    for (const Image& i : m_images)
        if (i.url == url) return &i;
    return nullptr;
}

bool SkinPage::load(const std::string& skinFile, const std::string& resDir, const std::string& helper)
{
    // Cleared first, so a failed load does not leave the previous skin in place.
    m_json.clear();
    m_words.clear();
    m_images.clear();
    m_error.clear();
    std::string out;
    if (!runHelper({helper, skinFile, resDir}, out, m_error)) return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line) && line != "page") {
        // "words <json>": the vocabulary and constants the page shares with the phone.
        if (line.compare(0, 6, "words ") == 0) {
            m_words = line.substr(6);
            continue;
        }
        // "image <url> <type> <file>"; the file name may hold blanks.
        std::istringstream fields(line);
        std::string word, url, type;
        fields >> word >> url >> type;
        std::string file;
        std::getline(fields, file);
        // getline leaves the blank before the name in `file`, so fewer than two characters means
        // no name, and substr(1) below drops that blank.
        if (word != "image" || file.size() < 2) continue;
        std::string bytes;
        if (!readImage(resDir, file.substr(1), bytes)) continue;
        m_images.push_back({url, type, std::move(bytes)});
    }
    // `line` is "page" here only if the loop stopped at that marker; output that ended earlier
    // fails.
    if (line != "page" || m_words.empty()) {
        m_error = "the skin reader said nothing usable";
        return false;
    }
    std::ostringstream rest;
    rest << lines.rdbuf();
    m_json = rest.str();
    return true;
}

}  // namespace zimsvc
