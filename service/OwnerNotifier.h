#pragma once
// Asking the PC's owner whether a client may control the player. The question
// is put without waiting; the answers are collected later (takeAnswers), on the
// service's own thread, so nothing calls back into the service mid-request.

#include <string>
#include <vector>

#include "service/ApprovalStore.h"

namespace zimsvc {

enum class Verdict {
    ALLOW,
    DENY,
    NO_ANSWER,  // closed or expired unanswered
    UNASKED,    // the question could not be shown (no notification daemon)
};

struct Answer {
    std::string id;  // the client's id, as asked
    Verdict verdict = Verdict::NO_ANSWER;
    std::string why;  // for UNASKED: what failed, in a few words
};

class OwnerNotifier {
public:
    virtual ~OwnerNotifier() = default;
    // Shows the question about this client (its name, its address; a phone's
    // MAC text, never a browser's token). False when it cannot even be sent.
    virtual bool ask(const Client& client) = 0;
    // Takes the question about this id off the desktop, unanswered (another
    // way approved or forgot it); no answer comes for it then.
    virtual void withdraw(const std::string& id) = 0;
    // Lets the notifier do its pending work; the answers that arrived since.
    virtual std::vector<Answer> takeAnswers(long long nowMs) = 0;
};

}  // namespace zimsvc
