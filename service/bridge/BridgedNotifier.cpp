/*
 * Only ask() can cause the real notifier to be made; withdraw() and takeAnswers() use it if it is
 * there and otherwise do nothing, so regular polling never loads the module.
 */
#include "service/bridge/BridgedNotifier.h"

#include <cstdio>

#include "service/bridge/BusBridgeLoader.h"
#include "service/log/ServiceLog.h"

namespace zimsvc {

BridgedNotifier::BridgedNotifier(std::string busAddress) : m_busAddress(std::move(busAddress)) {}

OwnerNotifier* BridgedNotifier::notifier()
{
    if (m_tried) return m_notifier.get();
    // Set before the attempt, so a failure is final for this object: later calls return null
    // without trying or logging again.
    m_tried = true;
    std::string why;
    const BusBridge* bridge = BusBridgeLoader::bridge(why);
    if (bridge) m_notifier.reset(bridge->createDesktopNotifier(m_busAddress.c_str(), &why));
    if (!m_notifier) ServiceLog::info("no desktop notifications (" + why + "); unknown phones are logged");
    return m_notifier.get();
}

bool BridgedNotifier::ask(const Client& client)
{
    OwnerNotifier* n = notifier();
    return n && n->ask(client);
}

void BridgedNotifier::withdraw(const std::string& id)
{
    if (m_notifier) m_notifier->withdraw(id);
}

std::vector<Answer> BridgedNotifier::takeAnswers(long long nowMs)
{
    return m_notifier ? m_notifier->takeAnswers(nowMs) : std::vector<Answer>{};
}

}  // namespace zimsvc
