#pragma once
// A D-Bus session bus of the test's own: `dbus-daemon --session` started for the
// test and stopped with it, so no test touches the user's real players.

#include <sys/types.h>

#include <string>

namespace zimtest {

class PrivateBus {
public:
    // With `bare`, a configuration of its own: it listens on a socket file and
    // starts no services, so nothing installed on the machine (a notification
    // daemon, say) answers on it unasked. `socketPath` empty: the daemon picks
    // its own address; given, it listens there, and a bus started again there
    // has the same address.
    explicit PrivateBus(bool bare = false, const std::string& socketPath = "");
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when no daemon could be started; why() says why (for GTEST_SKIP).
    bool ok() const { return !m_address.empty(); }
    const std::string& why() const { return m_why; }
    const std::string& address() const { return m_address; }

    // The bus goes away as in a crash (SIGKILL), or comes back.
    void kill();
    bool start();

private:
    std::string m_listen;  // --address for the daemon, empty for its own pick
    pid_t m_pid = -1;
    std::string m_address;
    std::string m_why;
    bool m_bare = false;
    std::string m_config;  // the bare configuration's file, removed with the bus
};

}  // namespace zimtest
