#include "service/bus/MprisBus.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "service/bus/MprisCall.h"
#include "service/log/ServiceLog.h"

namespace zimsvc {

namespace {

const std::string BUS_IFACE = "org.freedesktop.DBus";
const std::string BUS_PATH = "/org/freedesktop/DBus";

bool isPlayerName(const std::string& name) { return name.rfind(MprisBus::PLAYER_PREFIX, 0) == 0; }

}  // namespace

MprisBus::MprisBus(std::string address, std::function<bool(const std::string&)> follows, Events events)
    : m_address(std::move(address)), m_follows(std::move(follows)), m_events(std::move(events))
{}

MprisBus::~MprisBus()
{
    // The proxy goes before the connection it uses.
    m_daemon.reset();
}

bool MprisBus::connect()
{
    try {
        m_bus = m_address.empty() ? sdbus::createSessionBusConnection()
                                  : sdbus::createSessionBusConnectionWithAddress(m_address);
        m_daemon = sdbus::createProxy(*m_bus, BUS_IFACE, BUS_PATH);
        m_daemon->uponSignal("NameOwnerChanged")
            .onInterface(BUS_IFACE)
            .call([this](const std::string& name, const std::string& oldOwner, const std::string& newOwner) {
                // Only the bus itself says who owns a name.
                const sdbus::Message* message = m_daemon->getCurrentlyProcessedMessage();
                if (!message || message->getSender() != BUS_IFACE || !isPlayerName(name) || !m_follows(name)) return;
                // A restart is a quit and a start: the old state goes with the old owner.
                if (!oldOwner.empty()) m_events.released(name, oldOwner);
                if (!newOwner.empty()) m_events.owned(name, newOwner);
            });
        m_daemon->finishRegistration();
        m_poll = m_bus->getEventLoopPollData();
    } catch (const sdbus::Error& e) {
        m_error = errorText(e);
        m_daemon.reset();
        m_bus.reset();
        return false;
    }
    mprisAsk(*m_daemon, BUS_IFACE, "ListNames", [this](const sdbus::Error* e, std::vector<std::string> names) {
        if (e) return ServiceLog::warning("ListNames failed: " + errorText(*e));
        int followed = 0;
        for (const std::string& name : names) {
            if (!isPlayerName(name) || !m_follows(name)) continue;
            ++followed;
            found(name);
        }
        m_events.listed(followed);
    });
    m_error.clear();
    return true;
}

// A player found by listing the names: its owner is asked for first.
void MprisBus::found(const std::string& name)
{
    mprisAsk(
        *m_daemon, BUS_IFACE, "GetNameOwner",
        [this, name](const sdbus::Error* e, std::string owner) {
            // Gone again meanwhile; a name that changed hands since was
            // already taken from NameOwnerChanged, which is newer.
            if (!e) m_events.owned(name, owner);
        },
        name);
}

void MprisBus::lose(const std::string& reason, long long nowMs)
{
    ServiceLog::warning("lost the D-Bus session bus (" + reason + "); no player until it is back");
    m_events.lost();
    m_daemon.reset();
    m_bus.reset();
    m_retryDelayMs = FIRST_RETRY_MS;
    m_retryAtMs = nowMs + m_retryDelayMs;
}

void MprisBus::retry(long long nowMs)
{
    if (nowMs < m_retryAtMs) return;
    if (connect()) {
        ServiceLog::info("the D-Bus session bus is back");
        m_retryDelayMs = FIRST_RETRY_MS;
        return;
    }
    bool atLast = m_retryDelayMs >= LAST_RETRY_MS;
    m_retryDelayMs = std::min(m_retryDelayMs * 2, LAST_RETRY_MS);
    m_retryAtMs = nowMs + m_retryDelayMs;
    // A bus that stays away is said once more when the waits stop growing, not every time.
    if (!atLast && m_retryDelayMs >= LAST_RETRY_MS)
        ServiceLog::warning("still no D-Bus session bus (" + m_error + "); trying every " +
                            std::to_string(LAST_RETRY_MS / 1000) + " s");
}

void MprisBus::process(long long nowMs)
{
    if (!m_bus) return retry(nowMs);
    try {
        while (m_bus->processPendingRequest()) {}
        // Asked here, where a failure can be handled: a closed connection has no descriptor.
        m_poll = m_bus->getEventLoopPollData();
    } catch (const sdbus::Error& e) {
        lose(errorText(e), nowMs);
    }
}

Player::PollSource MprisBus::pollSource(long long nowMs) const
{
    if (!m_bus) return {-1, 0, static_cast<int>(std::clamp(m_retryAtMs - nowMs, 0LL, LAST_RETRY_MS))};
    return {m_poll.fd, m_poll.events, m_poll.getPollTimeout()};
}

}  // namespace zimsvc
