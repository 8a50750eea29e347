/*
 * Runs a headless Chromium as a child process and drives one page in it over the DevTools
 * protocol, with NUL-ended JSON messages on a pair of pipes. The constructor starts the browser,
 * opens a page and keeps its session id. Navigation, scripts, touches, keys and screenshots then
 * go through call(), which sends a numbered request and reads until the answer with that number
 * comes. Waits keep running the idle callback, so the caller's own work goes on in the same
 * thread. A failed call returns null and leaves its reason in m_why.
 */
#include "tests/support/Chromium.h"

#include "service/base/Clock.h"
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace zimtest {

namespace {

using zimsvc::nowMs;

std::string fromBase64(const std::string& text)
{
    // Each character adds six bits, and a byte leaves as soon as eight are there. For "TQ==", T is
    // 19 and Q is 16, so value is 19 * 64 + 16 = 1232; shifted right by the four spare bits that
    // is 77, the letter M. The padding is skipped like any other character outside the alphabet.
    std::string out;
    int bits = 0, value = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (v < 0) continue;
        value = (value << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

}  // namespace

std::string Chromium::executable()
{
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

Chromium::Chromium(const std::filesystem::path& profileDir, int width, int height, bool mobile)
{
    const std::string exe = executable();
    if (exe.empty()) {
        m_why = "no chromium installed (apt-get install chromium)";
        return;
    }
    // Close-on-exec keeps these ends out of started programs. A stray copy of the write end in the
    // browser would keep it from seeing end of file when m_to closes.
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        m_why = "no pipes";
        return;
    }
    // The log file lies in this folder, so the folder has to exist before the child opens it.
    std::filesystem::create_directories(profileDir);
    std::vector<std::string> args = {exe,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions",
                                     "--hide-scrollbars",
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + profileDir.string(),
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
    // The sandbox needs an unprivileged user; as root Chromium refuses to start with it.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    const std::string log = (profileDir / "chromium.log").string();
    m_pid = forkChild();  // its own group, killed with us
    if (m_pid == 0) {
        // Above the target numbers first, so neither dup2 below is a no-op that
        // would keep close-on-exec.
        int in = fcntl(toChild[0], F_DUPFD, 10), out4 = fcntl(fromChild[1], F_DUPFD, 10);
        // With --remote-debugging-pipe Chromium reads commands on descriptor 3 and writes answers
        // on 4. The copies made by dup2 do not carry close-on-exec, so they survive execv.
        dup2(in, 3);
        dup2(out4, 4);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent gives up the child's ends; while it held a write end itself, reading m_from could
    // not reach end of file after the browser's death.
    close(toChild[0]);
    close(fromChild[1]);
    m_to = toChild[1];
    m_from = fromChild[0];
    if (m_pid < 0) {
        m_why = "cannot start chromium";
        return;
    }

    // These two calls go to the browser itself, since no page session exists yet, and the first
    // one gets 30 seconds because it also waits for the start-up. With flatten, page messages
    // share this pipe and are told apart by their sessionId.
    nlohmann::json target = call("Target.createTarget", {{"url", "about:blank"}}, false, 30000);
    if (target.is_null()) return;
    nlohmann::json attached =
        call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
    if (attached.is_null()) return;
    m_session = attached["sessionId"];
    call("Page.enable");
    call("Runtime.enable");
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}});
    if (mobile) call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 1}});
    // The results of the set-up calls above are not looked at one by one: a failure in one of them
    // has left its text in m_why.
    m_ok = m_why.empty();
}

Chromium::~Chromium()
{
    // Browser.close goes out through send(), not call(), so nothing waits for an answer and idle
    // is not run during destruction.
    if (m_to >= 0) {
        send({{"id", m_nextId++}, {"method", "Browser.close"}});
        close(m_to);
    }
    if (m_pid > 0) {
        // The browser gets 100 rounds of 50 ms, about five seconds, to leave by itself; after that
        // its whole process group is killed. Once reaped, the number must be forgotten, because
        // the system may give it to another process.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                forget(m_pid);
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            forget(m_pid);
        }
    }
    if (m_from >= 0) close(m_from);
}

bool Chromium::send(const nlohmann::json& message)
{
    std::string bytes = message.dump();
    // The NUL marks the end of a message. It cannot occur inside one, since dump() escapes control
    // characters, and the loop carries on after a partial write.
    bytes.push_back('\0');
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(m_to, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

bool Chromium::readMessage(nlohmann::json& message, int timeoutMs)
{
    // One read may bring half a message or several, so the buffer is searched before the pipe is
    // polled and the rest stays for the next call. The timeout applies to each poll, not to the
    // whole message. Text that does not parse still returns true, with a discarded value that
    // call() skips.
    for (;;) {
        size_t end = m_buffer.find('\0');
        if (end != std::string::npos) {
            message = nlohmann::json::parse(m_buffer.substr(0, end), nullptr, false);
            m_buffer.erase(0, end + 1);
            return true;
        }
        pollfd p{m_from, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[65536];
        ssize_t n = read(m_from, buf, sizeof buf);
        if (n <= 0) return false;
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}

nlohmann::json Chromium::call(const std::string& method, const nlohmann::json& params, bool page, int timeoutMs)
{
    const int id = m_nextId++;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (page && !m_session.empty()) message["sessionId"] = m_session;
    if (!send(message)) {
        m_why = method + ": the browser is gone";
        return nullptr;
    }
    const long long until = nowMs() + timeoutMs;
    while (nowMs() < until) {
        if (idle) idle();
        nlohmann::json answer;
        // Short waits of 5 ms bring the loop back to idle often, whatever the full timeout is.
        if (!readMessage(answer, 5)) continue;
        // Numbers are not reused, so a late answer to a call that timed out is dropped here and
        // not taken for this one.
        if (!answer.is_object() || !answer.contains("id") || answer["id"] != id) continue;  // events, others
        if (answer.contains("error")) {
            m_why = method + ": " + answer["error"].dump();
            return nullptr;
        }
        return answer["result"];
    }
    m_why = method + ": no answer in " + std::to_string(timeoutMs) + " ms";
    return nullptr;
}

// True means that the browser answered the command, not that the page has loaded; waitFor can wait
// for that.
bool Chromium::navigate(const std::string& url) { return !call("Page.navigate", {{"url", url}}).is_null(); }

nlohmann::json Chromium::evaluate(const std::string& expression)
{
    nlohmann::json r =
        call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    // Null covers a failed call and a thrown exception, but also an expression whose value is
    // undefined or null.
    if (r.is_null() || r.contains("exceptionDetails") || !r.contains("result")) return nullptr;
    const nlohmann::json& value = r["result"];
    return value.contains("value") ? value["value"] : nlohmann::json();
}

bool Chromium::waitFor(const std::string& condition, int timeoutMs)
{
    // The condition is tried at least once, even with a timeout of 0, and one that throws counts
    // as not yet true. The limit is checked between tries, so a slow evaluation can run past it.
    const long long until = nowMs() + timeoutMs;
    do {
        nlohmann::json v = evaluate("!!(" + condition + ")");
        if (v.is_boolean() && v.get<bool>()) return true;
        sleep(20);
    } while (nowMs() < until);
    return false;
}

void Chromium::touch(const std::string& type, int x, int y)
{
    nlohmann::json points = nlohmann::json::array();
    // A touchEnd carries no points, as the finger has left; the fixed id makes the other events
    // belong to one finger.
    if (type != "touchEnd") points.push_back({{"x", x}, {"y", y}, {"id", 1}});
    call("Input.dispatchTouchEvent", {{"type", type}, {"touchPoints", points}});
}

void Chromium::key(const std::string& key, int keyCode)
{
    nlohmann::json e = {{"key", key}, {"windowsVirtualKeyCode", keyCode}};
    // A one-byte key such as "a" carries its text and types it, while a named key such as "Enter"
    // goes out as rawKeyDown without text. The size is in bytes, so a character outside ASCII is
    // handled like a named key.
    if (key.size() == 1) e["text"] = key;
    e["type"] = key.size() == 1 ? "keyDown" : "rawKeyDown";
    call("Input.dispatchKeyEvent", e);
    e["type"] = "keyUp";
    e.erase("text");
    call("Input.dispatchKeyEvent", e);
}

void Chromium::tap(int x, int y)
{
    touch("touchStart", x, y);
    sleep(60);
    touch("touchEnd", x, y);
}

std::string Chromium::screenshot()
{
    nlohmann::json r = call("Page.captureScreenshot", {{"format", "png"}});
    return r.is_null() ? std::string() : fromBase64(r["data"].get<std::string>());
}

void Chromium::sleep(int ms)
{
    // idle runs about every 2 ms and its own time counts towards the wait; with ms at 0 it does
    // not run at all.
    const long long until = nowMs() + ms;
    while (nowMs() < until) {
        if (idle) idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace zimtest
