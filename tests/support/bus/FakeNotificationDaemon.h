#pragma once
// A desktop notification daemon for tests: org.freedesktop.Notifications on a
// (private) bus that records the notifications it is asked to show and answers
// them on cue, the way a desktop does when its user clicks an action or lets
// the notification expire. Like the fake player, it works only while pump() runs.

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zimtest {

class FakeNotificationDaemon {
public:
    struct Shown {
        uint32_t id = 0;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;  // key, label, key, label...
        int32_t expireMs = 0;
        bool open = true;  // not closed yet
    };

    explicit FakeNotificationDaemon(const std::string& address);
    ~FakeNotificationDaemon();

    bool ok() const { return m_object != nullptr; }
    const std::string& why() const { return m_why; }

    bool pump();
    int fd() const;

    const std::vector<Shown>& shown() const { return m_shown; }
    size_t openCount() const;
    // The user clicks an action ("allow", "deny"): ActionInvoked, then the
    // notification closes (dismissed), as desktops do.
    void click(uint32_t id, const std::string& action);
    // The notification goes away unanswered (reason 1: expired).
    void expire(uint32_t id);

private:
    void closed(uint32_t id, uint32_t reason);

    std::unique_ptr<sdbus::IConnection> m_bus;
    std::unique_ptr<sdbus::IObject> m_object;
    std::string m_why;
    std::vector<Shown> m_shown;
};

}  // namespace zimtest
