#pragma once
// Headless Chromium for tests, driven over its DevTools protocol through a
// pipe (--remote-debugging-pipe: JSON messages ended by a 0x00 byte on the
// child's fds 3 and 4), with one page of a fixed size open. While it waits
// for an answer it calls `idle`, so a test can keep a fake player answering.

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace zimtest {

class Chromium {
public:
    // The browser, or empty when none is installed.
    static std::string executable();

    Chromium(const std::filesystem::path& profileDir, int width, int height, bool mobile);
    ~Chromium();
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    bool ok() const { return m_ok; }
    const std::string& why() const { return m_why; }

    // One command to the page (or, with page false, to the browser); its result,
    // or null with why() set on an error or after timeoutMs.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                        bool page = true, int timeoutMs = 10000);
    bool navigate(const std::string& url);
    // A script's value (promises awaited), null on an exception.
    nlohmann::json evaluate(const std::string& expression);
    // Evaluates the condition until it is true, for at most timeoutMs.
    bool waitFor(const std::string& condition, int timeoutMs);
    // A finger: press, moves, release, at page pixels.
    void touch(const std::string& type, int x, int y);
    void tap(int x, int y);
    // A key pressed and released: its DOM key name ("PageUp", " ", "c") and
    // the virtual key code browsers give it.
    void key(const std::string& key, int keyCode);
    // The page as a PNG.
    std::string screenshot();
    void sleep(int ms);  // while calling idle

    std::function<void()> idle;

private:
    bool send(const nlohmann::json& message);
    bool readMessage(nlohmann::json& message, int timeoutMs);

    pid_t m_pid = -1;
    int m_to = -1;    // our end of the browser's fd 3
    int m_from = -1;  // our end of the browser's fd 4
    std::string m_buffer;
    int m_nextId = 1;
    std::string m_session;
    bool m_ok = false;
    std::string m_why;
};

}  // namespace zimtest
