#pragma once
// The owner's question as a desktop notification (org.freedesktop.Notifications
// on the session bus) with the actions "Allow" and "Deny". Its connection is its
// own and is never waited on: calls are asynchronous, and what the daemon says
// (the notification's id, the action clicked, the notification closed) is read
// in takeAnswers().

#include <map>
#include <memory>
#include <string>

#include "service/OwnerNotifier.h"

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus

namespace zimsvc {

class DesktopNotifier : public OwnerNotifier {
public:
    struct Options {
        std::string busAddress;    // empty: the session bus of this user
        int expireMs = 60 * 1000;  // asked of the daemon; the service has its own limit too
    };

    explicit DesktopNotifier(const Options& options);
    ~DesktopNotifier() override;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // False when no bus could be reached; error() says why.
    bool ok() const { return m_proxy != nullptr; }
    const std::string& error() const { return m_error; }

    bool ask(const Client& client) override;
    void withdraw(const std::string& id) override;
    std::vector<Answer> takeAnswers(long long nowMs) override;

    // The texts shown, for a client.
    static std::string summaryFor(const Client& client);
    static std::string bodyFor(const Client& client);

private:
    void onAction(uint32_t notification, const std::string& action);
    void onClosed(uint32_t notification);
    void close(uint32_t notification);

    Options m_options;
    std::string m_error;
    std::unique_ptr<sdbus::IConnection> m_bus;
    std::unique_ptr<sdbus::IProxy> m_proxy;
    std::map<uint32_t, std::string> m_shown;  // notification id -> client id
    std::map<std::string, bool> m_sent;       // client id -> withdrawn before its id came
    std::vector<Answer> m_answers;
};

}  // namespace zimsvc
