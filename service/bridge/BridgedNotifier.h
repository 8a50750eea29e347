#pragma once
// The owner's desktop question, reached through the D-Bus bridge module only
// when a first stranger asks: a service that never meets one (the demo, a PC
// whose phones are all approved) loads no D-Bus library for it.

#include <memory>
#include <string>

#include "service/approval/OwnerNotifier.h"

namespace zimsvc {

class BridgedNotifier : public OwnerNotifier {
public:
    // `busAddress` empty: the user's session bus.
    explicit BridgedNotifier(std::string busAddress = "");

    bool ask(const Client& client) override;
    void withdraw(const std::string& id) override;
    std::vector<Answer> takeAnswers(long long nowMs) override;

private:
    // The real notifier, made on first use; null (and said once) when the
    // bridge or the bus cannot be had, and then strangers are logged instead.
    OwnerNotifier* notifier();

    std::string m_busAddress;
    std::unique_ptr<OwnerNotifier> m_notifier;
    bool m_tried = false;
};

}  // namespace zimsvc
