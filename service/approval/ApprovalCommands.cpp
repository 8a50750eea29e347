/*
 * Carries out the phones, approve and forget sub-commands. run checks the words, loads the store,
 * and passes the work to list, approve or forget; these print results to out and reasons to err,
 * and their return value is the exit status. approve and forget first turn what the user typed
 * into a client or an id, and the store then changes the file. A browser's id is shown as a hash
 * throughout, because the id itself is its token.
 */
#include "service/approval/ApprovalCommands.h"

#include <ctime>

#include "service/base/DisplayText.h"
#include "service/log/ServiceLog.h"

namespace zimsvc {

namespace {

// Gives local time for a person to read, unlike the store's files, which hold UTC. Zero or less
// means the time is not set and gives "-".
std::string when(time_t t)
{
    if (t <= 0) return "-";
    tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

// Serves both lists: c.approved holds the approval time for an approved client and the time of the
// first request for a waiting one, so the caller passes the fitting word, "approved" or "asked".
std::string line(const Client& c, const char* firstWord)
{
    // A browser's token is the secret of its cookie: only the start of its hash is shown.
    std::string text = "  ";
    if (c.number > 0) text += std::to_string(c.number) + ". ";
    text += c.kind + " " +
            (c.kind == ApprovalStore::KIND_BROWSER ? ApprovalStore::tokenHash(c.id) : DisplayText::safe(c.id));
    if (!c.name.empty()) text += "  \"" + DisplayText::safe(c.name) + "\"";
    text += "  " + (c.address ? ipText(c.address) : std::string("-"));
    text += std::string("  ") + firstWord + " " + when(c.approved);
    if (c.status == ApprovalStore::STATUS_DENIED) text += ", denied " + when(c.statusAt);
    else if (c.status == ApprovalStore::STATUS_UNANSWERED) text += ", no answer by " + when(c.statusAt);
    text += ", last seen " + when(c.lastSeen);
    if (c.kind == ApprovalStore::KIND_PHONE)
        text += c.key.empty() ? "  MAC text only (not verified)" : "  paired by key";
    return text;
}

// The waiting clients by what became of their question, each group under its heading.
struct WaitingGroup {
    const char* heading;
    bool (*holds)(const std::string& status);
};

// Groups print in this order. An empty status, a client with no answer recorded, belongs to the
// first group; a new status needs a place here, or its clients would not be listed.
const WaitingGroup WAITING_GROUPS[] = {
    {"Waiting for your answer (on the desktop, or: zim-media-service approve NUMBER):",
     [](const std::string& s) {
         return s.empty() || s == ApprovalStore::STATUS_ASKED || s == ApprovalStore::STATUS_LOGGED;
     }},
    {"Denied (not asked about again for a while; zim-media-service approve NUMBER still lets one in):",
     [](const std::string& s) { return s == ApprovalStore::STATUS_DENIED; }},
    {"Not answered in time (asked again on a later request; zim-media-service approve NUMBER lets one in):",
     [](const std::string& s) { return s == ApprovalStore::STATUS_UNANSWERED; }},
};

}  // namespace

bool ApprovalCommands::isCommand(const std::string& word)
{
    return word == "phones" || word == "approve" || word == "forget";
}

int ApprovalCommands::run(const std::vector<std::string>& args, ApprovalStore& store, FILE* out, FILE* err)
{
    const std::string& command = args.empty() ? std::string() : args[0];
    // The count includes the sub-command itself: "phones" stands alone, while "approve 3" makes
    // two words.
    size_t wanted = command == "phones" ? 1 : 2;
    if (!isCommand(command) || args.size() != wanted) {
        ServiceLog::writeTo(err, ServiceLog::Level::ERROR, std::string("usage: zim-media-service ") + USAGE);
        return 2;
    }
    bool readable = store.load();
    // The warning is printed before the result of load is looked at, so a damaged list that was
    // still read in part is reported too.
    if (!store.warning().empty()) ServiceLog::writeTo(err, ServiceLog::Level::WARNING, store.warning());
    if (!readable) {
        ServiceLog::writeTo(err, ServiceLog::Level::ERROR, store.error());
        return 1;
    }
    if (command == "phones") return list(store, out);
    if (command == "approve") return approve(args[1], store, out, err);
    return forget(args[1], store, out, err);
}

int ApprovalCommands::list(const ApprovalStore& store, FILE* out)
{
    if (store.approved().empty()) std::fprintf(out, "No approved phones (%s).\n", store.approvedPath().c_str());
    else std::fprintf(out, "Approved:\n");
    for (const Client& c : store.approved()) std::fprintf(out, "%s\n", line(c, "approved").c_str());
    for (const WaitingGroup& group : WAITING_GROUPS) {
        bool heading = false;
        for (const Client& c : store.waiting()) {
            // store.approve leaves the waiting list alone, so a client can be in both lists for a
            // time; it is then shown as approved only.
            if (store.findApproved(c.id) || !group.holds(c.status)) continue;  // approved: not read again yet
            // The heading waits for the first client that fits, so an empty group prints nothing.
            if (!heading) std::fprintf(out, "%s\n", group.heading);
            heading = true;
            std::fprintf(out, "%s\n", line(c, "asked").c_str());
        }
    }
    return 0;
}

// Tries the word as a waiting number, then as an IPv4 address, then as an id. The order matters,
// because "3" or an address would also pass usableId and be approved as an id.
int ApprovalCommands::approve(const std::string& what, ApprovalStore& store, FILE* out, FILE* err)
{
    Client client;
    int number = 0;
    // Nine digits at most keep std::stoi within int, as 999999999 is below 2147483647, so it
    // cannot throw. "0" and longer digit strings are not numbers here and go on to the next
    // checks.
    const bool numbered = !what.empty() && what.size() <= 9 &&
                          what.find_first_not_of("0123456789") == std::string::npos && (number = std::stoi(what)) > 0;
    if (numbered) {
        const Client* waiting = store.findWaitingNumber(number);
        if (!waiting) {
            ServiceLog::writeTo(
                err, ServiceLog::Level::ERROR,
                "no client waiting as number " + std::to_string(number) + " (see: zim-media-service phones)");
            return 1;
        }
        client = *waiting;
    } else if (std::optional<uint32_t> address = parseIp(what)) {
        const Client* waiting = store.findWaitingAt(*address);
        if (!waiting) {
            ServiceLog::writeTo(err, ServiceLog::Level::ERROR,
                                "no phone waiting at " + DisplayText::safe(what) + " (see: zim-media-service phones)");
            return 1;
        }
        client = *waiting;
    } else if (ApprovalStore::usableId(what)) {
        const Client* waiting = store.findWaiting(what);
        if (waiting) {
            client = *waiting;
        } else {
            // An id that never asked can be approved ahead of its first request; it is stored as a
            // phone without name or address.
            client.kind = ApprovalStore::KIND_PHONE;
            client.id = what;
        }
    } else {
        ServiceLog::writeTo(err, ServiceLog::Level::ERROR,
                            "not a number, a MAC text or an IPv4 address: " + DisplayText::safe(what));
        return 2;
    }
    // A waiting client carries the time it first asked in this field; zero makes the store put in
    // the current time instead.
    client.approved = 0;  // now
    if (!store.approve(client)) {
        ServiceLog::writeTo(err, ServiceLog::Level::ERROR, store.error());
        return 1;
    }
    const std::string shown =
        client.kind == ApprovalStore::KIND_BROWSER ? ApprovalStore::tokenHash(client.id) : DisplayText::safe(client.id);
    std::fprintf(out, "Approved %s %s%s.\n", client.kind.c_str(), shown.c_str(),
                 client.address ? (" at " + ipText(client.address)).c_str() : "");
    return 0;
}

int ApprovalCommands::forget(const std::string& what, ApprovalStore& store, FILE* out, FILE* err)
{
    // A browser goes by the start of its token's hash, as `phones` shows it.
    std::string id = what;
    // An exact approved id goes before a hash prefix. When the prefix fits no browser, or more
    // than one, browser is null and the word is tried as a plain id, which the store then reports
    // as not approved.
    const Client* browser = store.findApproved(what) ? nullptr : store.findBrowserByHash(what);
    // The id is copied out because store.forget replaces the list that browser points into.
    if (browser) id = browser->id;
    if (!store.forget(id)) {
        ServiceLog::writeTo(err, ServiceLog::Level::ERROR, DisplayText::safe(store.error()));
        return 1;
    }
    std::fprintf(out, "Forgot %s.\n", browser ? ApprovalStore::tokenHash(id).c_str() : DisplayText::safe(id).c_str());
    return 0;
}

}  // namespace zimsvc
