#pragma once
// The session bus as the MPRIS players live on it: the connection, who owns
// which player name (NameOwnerChanged, and the names already there when we
// connect), and getting the connection back when the bus goes away (the first
// try soon, then less and less often). What happens to the players is the
// caller's: it hears of each name's owner coming and going.

#include <sdbus-c++/sdbus-c++.h>

#include <functional>
#include <memory>
#include <string>

#include "service/players/Player.h"

namespace zimsvc {

class MprisBus {
public:
    // After the bus went away: the first try to reach it again, doubling up to the last.
    static constexpr long long FIRST_RETRY_MS = 500;
    static constexpr long long LAST_RETRY_MS = 16'000;
    static constexpr const char* PLAYER_PREFIX = "org.mpris.MediaPlayer2.";

    struct Events {
        // A player name this bus follows has an owner (a unique name), or lost it.
        std::function<void(const std::string& name, const std::string& owner)> owned;
        std::function<void(const std::string& name, const std::string& owner)> released;
        // The names there when the connection was made are known: how many are followed.
        std::function<void(int followed)> listed;
        // The connection goes: everything made on it must go first.
        std::function<void()> lost;
    };

    // `address` empty: the user's session bus. `follows` says which player names
    // (org.mpris.MediaPlayer2.*) are of interest.
    MprisBus(std::string address, std::function<bool(const std::string&)> follows, Events events);
    ~MprisBus();
    MprisBus(const MprisBus&) = delete;
    MprisBus& operator=(const MprisBus&) = delete;

    // Connects and starts listening for player names; false with error() set.
    bool connect();
    bool connected() const { return m_bus != nullptr; }
    // Why the bus cannot be reached, in one line.
    const std::string& error() const { return m_error; }
    // Only while connected().
    sdbus::IConnection& connection() { return *m_bus; }

    // Handles what arrived on the bus; while it is away, tries again when due.
    // `nowMs` is the service's clock.
    void process(long long nowMs);
    Player::PollSource pollSource(long long nowMs) const;

private:
    void lose(const std::string& reason, long long nowMs);
    void retry(long long nowMs);
    void found(const std::string& name);

    std::string m_address;
    std::function<bool(const std::string&)> m_follows;
    Events m_events;
    std::string m_error;
    std::unique_ptr<sdbus::IConnection> m_bus;
    std::unique_ptr<sdbus::IProxy> m_daemon;
    sdbus::IConnection::PollData m_poll{};
    // While the bus is away: when to try again, and the wait after that.
    long long m_retryAtMs = 0;
    long long m_retryDelayMs = FIRST_RETRY_MS;
};

}  // namespace zimsvc
