/*
 * Asks on the desktop, by a notification with Allow and Deny buttons, whether a client may control
 * the player, and gathers the verdicts for takeAnswers(). ask() enters the client id in m_sent;
 * the reply to Notify moves it to m_shown under the notification's number, by which the two
 * signals find it again. Replies and signals arrive only while the bus is processed, so
 * takeAnswers() has to be called regularly. Without a connection m_proxy is null and ask() returns
 * false.
 */
#include "service/bus/DesktopNotifier.h"

#include <sdbus-c++/sdbus-c++.h>

#include "service/log/ServiceLog.h"

#include "service/base/DisplayText.h"

namespace zimsvc {

namespace {

const char* const DESTINATION = "org.freedesktop.Notifications";
const char* const PATH = "/org/freedesktop/Notifications";
const char* const IFACE = "org.freedesktop.Notifications";
// Five seconds, in microseconds. A Notify call left unanswered that long reaches its reply handler
// as an error and ends as UNASKED.
constexpr uint64_t CALL_TIMEOUT_US = 5'000'000;
const char* const ALLOW = "allow";
const char* const DENY = "deny";

}  // namespace

DesktopNotifier::DesktopNotifier(const Options& options) : m_options(options)
{
    try {
        m_bus = m_options.busAddress.empty() ? sdbus::createSessionBusConnection()
                                             : sdbus::createSessionBusConnectionWithAddress(m_options.busAddress);
        m_proxy = sdbus::createProxy(*m_bus, DESTINATION, PATH);
        m_proxy->uponSignal("ActionInvoked").onInterface(IFACE).call([this](uint32_t id, const std::string& action) {
            onAction(id, action);
        });
        m_proxy->uponSignal("NotificationClosed").onInterface(IFACE).call([this](uint32_t id, uint32_t) {
            onClosed(id);
        });
        // The signal handlers take effect with this call, so both are registered before it.
        m_proxy->finishRegistration();
    } catch (const sdbus::Error& e) {
        // A failure is kept as text instead of thrown; the null pointers then mark the notifier as
        // off for the other methods.
        m_error = e.getMessage();
        m_proxy.reset();
        m_bus.reset();
    }
}

DesktopNotifier::~DesktopNotifier()
{
    // Questions nobody will hear the answer to come off the desktop.
    for (const auto& shown : m_shown) close(shown.first);
    try {
        // Gives CloseNotification calls still queued a chance to go out before the connection is
        // dropped.
        if (m_bus) m_bus->processPendingRequest();
    } catch (const sdbus::Error&) {}
    m_proxy.reset();  // before the connection it uses
}

std::string DesktopNotifier::summaryFor(const Client& client)
{
    return client.kind == ApprovalStore::KIND_BROWSER ? "A browser asks to control the media player"
                                                      : "A phone asks to control the media player";
}

// A phone with id X, name Tablet, code 123456 and no address reads: Phone X "Tablet". Code 123456:
// compare with the phone. Allow it only if it is yours.
std::string DesktopNotifier::bodyFor(const Client& client)
{
    // The body may be read as markup, and the name and MAC text are a stranger's.
    std::string who = client.kind == ApprovalStore::KIND_BROWSER ? "Browser " + ApprovalStore::tokenHash(client.id)
                                                                 : "Phone " + DisplayText::safe(client.id);
    if (!client.name.empty()) who += " \"" + DisplayText::safe(client.name) + "\"";
    if (client.address) who += " at " + ipText(client.address);
    if (client.kind == ApprovalStore::KIND_PHONE) {
        // Our own remote shows the same six digits; a phone without keys cannot prove anything.
        if (!client.code.empty()) who += ". Code " + client.code + ": compare with the phone";
        else if (client.key.empty()) who += " (not verified: MAC text only)";
    }
    // Runs once over the assembled text, so whatever is added to who above passes through it too.
    return DisplayText::markup(who) + ". Allow it only if it is yours.";
}

bool DesktopNotifier::ask(const Client& client)
{
    if (!m_proxy) return false;
    // Copied for the reply handler, which runs after ask() has returned.
    std::string id = client.id;
    try {
        // The actions are pairs of key and label. ActionInvoked brings back the key, so onAction()
        // compares with ALLOW and DENY, not with the words on the buttons.
        m_proxy->callMethodAsync("Notify")
            .onInterface(IFACE)
            .withTimeout(CALL_TIMEOUT_US)
            .withArguments(std::string("zim-media-service"), uint32_t{0}, std::string("phone"), summaryFor(client),
                           bodyFor(client), std::vector<std::string>{ALLOW, "Allow", DENY, "Deny"},
                           std::map<std::string, sdbus::Variant>{{"urgency", sdbus::Variant(uint8_t{1})}},
                           int32_t{m_options.expireMs})
            .uponReplyInvoke([this, id](const sdbus::Error* e, uint32_t notification) {
                // A question withdrawn before its number was known could not be closed then; its
                // flag in m_sent makes this reply close it.
                auto sent = m_sent.find(id);
                bool withdrawn = sent != m_sent.end() && sent->second;
                if (sent != m_sent.end()) m_sent.erase(sent);
                if (e) {
                    // ask() has already returned true, so the failure is delivered as an answer.
                    if (!withdrawn) m_answers.push_back(Answer{id, Verdict::UNASKED, e->getMessage()});
                } else if (withdrawn) {
                    close(notification);
                } else {
                    m_shown[notification] = id;
                }
            });
    } catch (const sdbus::Error& e) {
        m_error = e.getMessage();
        return false;
    }
    // Set after the call was sent, yet before its reply can be handled, since that waits for the
    // bus to be processed.
    m_sent[id] = false;
    return true;
}

void DesktopNotifier::close(uint32_t notification)
{
    if (!m_proxy) return;
    try {
        m_proxy->callMethodAsync("CloseNotification")
            .onInterface(IFACE)
            .withTimeout(CALL_TIMEOUT_US)
            .withArguments(notification)
            .uponReplyInvoke([](const sdbus::Error*) {});
    } catch (const sdbus::Error&) {
        // A daemon that is gone has nothing left to close.
    }
}

void DesktopNotifier::withdraw(const std::string& id)
{
    auto sent = m_sent.find(id);
    if (sent != m_sent.end()) sent->second = true;
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it->second != id) {
            ++it;
            continue;
        }
        close(it->first);
        // Forgotten at once, so the NotificationClosed that follows finds no entry and adds no
        // NO_ANSWER.
        it = m_shown.erase(it);
    }
}

void DesktopNotifier::onAction(uint32_t notification, const std::string& action)
{
    auto it = m_shown.find(notification);
    if (it == m_shown.end()) return;  // not ours, or answered already
    // A click on the notification itself ("default") is no answer yet.
    if (action != ALLOW && action != DENY) return;
    m_answers.push_back(Answer{it->second, action == ALLOW ? Verdict::ALLOW : Verdict::DENY, {}});
    // Erased after its id was copied into the answer; the later close signal then cannot add a
    // second verdict.
    m_shown.erase(it);
    close(notification);  // some daemons leave an answered notification up
}

// Expired and dismissed notifications both end as NO_ANSWER, as the signal's reason is not passed
// on.
void DesktopNotifier::onClosed(uint32_t notification)
{
    auto it = m_shown.find(notification);
    if (it == m_shown.end()) return;
    m_answers.push_back(Answer{it->second, Verdict::NO_ANSWER, {}});
    m_shown.erase(it);
}

std::vector<Answer> DesktopNotifier::takeAnswers(long long)
{
    if (m_bus) {
        try {
            // Handles everything that is waiting, not one message per call.
            while (m_bus->processPendingRequest()) {}
        } catch (const sdbus::Error& e) {
            // Said once; from now on unknown clients are logged, and the questions
            // still open run out as unanswered.
            ServiceLog::warning("notifications: " + e.getMessage() + "; asking no more");
            m_error = e.getMessage();
            m_shown.clear();
            m_sent.clear();
            m_proxy.reset();
            m_bus.reset();
        }
    }
    std::vector<Answer> out;
    // Leaves m_answers empty, so each answer is handed out once, including those gathered before
    // the connection failed.
    out.swap(m_answers);
    return out;
}

}  // namespace zimsvc
