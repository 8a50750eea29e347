/*
 * Answers desktop notification calls on a bus and keeps each Notify as an entry in m_shown.
 * Requests are handled only inside pump(), while click() and expire() send their signals directly.
 * All ways of closing meet in closed(), which marks the entry and emits NotificationClosed with
 * the reason.
 */
#include "tests/support/bus/FakeNotificationDaemon.h"

#include <algorithm>
#include <map>

namespace zimtest {

namespace {

// Serves as both the interface name and the bus name requested.
const char* const IFACE = "org.freedesktop.Notifications";

}  // namespace

FakeNotificationDaemon::FakeNotificationDaemon(const std::string& address)
{
    try {
        m_bus = sdbus::createSessionBusConnectionWithAddress(address);
        auto o = sdbus::createObject(*m_bus, "/org/freedesktop/Notifications");
        o->registerMethod("Notify").onInterface(IFACE).implementedAs(
            [this](std::string, uint32_t, std::string, std::string summary, std::string body,
                   std::vector<std::string> actions, std::map<std::string, sdbus::Variant>, int32_t expire) {
                Shown s;
                // Entries are never removed, so size plus one gives unique ids: 1, 2, 3. The
                // replaces id in the call is ignored, and each Notify adds a new entry.
                s.id = static_cast<uint32_t>(m_shown.size() + 1);
                s.summary = summary;
                s.body = body;
                s.actions = actions;
                s.expireMs = expire;
                m_shown.push_back(s);
                return s.id;
            });
        o->registerMethod("CloseNotification").onInterface(IFACE).implementedAs([this](uint32_t id) { closed(id, 3); });
        o->registerMethod("GetCapabilities").onInterface(IFACE).implementedAs([] {
            return std::vector<std::string>{"actions", "body"};
        });
        o->registerMethod("GetServerInformation").onInterface(IFACE).implementedAs([] {
            return std::make_tuple(std::string("fake"), std::string("zim tests"), std::string("1"), std::string("1.2"));
        });
        o->registerSignal("ActionInvoked").onInterface(IFACE).withParameters<uint32_t, std::string>();
        o->registerSignal("NotificationClosed").onInterface(IFACE).withParameters<uint32_t, uint32_t>();
        o->finishRegistration();
        m_object = std::move(o);
        // The name is taken last, so a client that sees it finds the object registered.
        m_bus->requestName(IFACE);
    } catch (const sdbus::Error& e) {
        m_why = e.getMessage();
        // ok() tests m_object, so a failure after it was set, as in requestName(), must clear it.
        m_object.reset();
    }
}

FakeNotificationDaemon::~FakeNotificationDaemon()
{
    m_object.reset();
    m_bus.reset();
}

bool FakeNotificationDaemon::pump()
{
    bool any = false;
    if (!m_bus) return false;
    while (m_bus->processPendingRequest()) any = true;
    return any;
}

int FakeNotificationDaemon::fd() const { return m_bus ? m_bus->getEventLoopPollData().fd : -1; }

size_t FakeNotificationDaemon::openCount() const
{
    return static_cast<size_t>(std::count_if(m_shown.begin(), m_shown.end(), [](const Shown& s) { return s.open; }));
}

// An unknown or already closed id matches nothing, so NotificationClosed goes out at most once per
// notification.
void FakeNotificationDaemon::closed(uint32_t id, uint32_t reason)
{
    for (Shown& s : m_shown) {
        if (s.id != id || !s.open) continue;
        s.open = false;
        m_object->emitSignal("NotificationClosed").onInterface(IFACE).withArguments(id, reason);
    }
}

// Uses m_object unchecked, so ok() must hold first. The action goes out before the close, so a
// listener has the answer before it hears that the notification is gone.
void FakeNotificationDaemon::click(uint32_t id, const std::string& action)
{
    m_object->emitSignal("ActionInvoked").onInterface(IFACE).withArguments(id, action);
    closed(id, 2);
}

void FakeNotificationDaemon::expire(uint32_t id) { closed(id, 1); }

}  // namespace zimtest
