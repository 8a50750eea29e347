#include "service/approval/ApprovalCommands.h"

#include <ctime>

#include "service/DisplayText.h"

namespace zimsvc {

namespace {

std::string when(time_t t)
{
    if (t <= 0) return "-";
    tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

std::string line(const Client& c, const char* firstWord)
{
    // A browser's token is the secret of its cookie: only the start of its hash is shown.
    std::string text = "  ";
    if (c.number > 0) text += std::to_string(c.number) + ". ";
    text += c.kind + " " +
            (c.kind == ApprovalStore::KIND_BROWSER ? ApprovalStore::tokenHash(c.id) : DisplayText::safe(c.id));
    if (!c.name.empty()) text += "  \"" + DisplayText::safe(c.name) + "\"";
    text += "  " + (c.address ? ipText(c.address) : std::string("-"));
    text += std::string("  ") + firstWord + " " + when(c.approved) + ", last seen " + when(c.lastSeen);
    if (c.kind == ApprovalStore::KIND_PHONE)
        text += c.key.empty() ? "  MAC text only (not verified)" : "  paired by key";
    return text;
}

}  // namespace

bool ApprovalCommands::isCommand(const std::string& word)
{
    return word == "phones" || word == "approve" || word == "forget";
}

int ApprovalCommands::run(const std::vector<std::string>& args, ApprovalStore& store, FILE* out, FILE* err)
{
    const std::string& command = args.empty() ? std::string() : args[0];
    size_t wanted = command == "phones" ? 1 : 2;
    if (!isCommand(command) || args.size() != wanted) {
        std::fprintf(err,
                     "zim-media-service: usage: zim-media-service phones | approve NUMBER|MAC|ADDRESS | forget ID\n");
        return 2;
    }
    bool readable = store.load();
    if (!store.warning().empty()) std::fprintf(err, "zim-media-service: %s\n", store.warning().c_str());
    if (!readable) {
        std::fprintf(err, "zim-media-service: %s\n", store.error().c_str());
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
    bool heading = false;
    for (const Client& c : store.waiting()) {
        if (store.findApproved(c.id)) continue;  // the service has not read the list again yet
        if (!heading) std::fprintf(out, "Waiting (zim-media-service approve NUMBER lets one in):\n");
        heading = true;
        std::fprintf(out, "%s\n", line(c, "asked").c_str());
    }
    return 0;
}

int ApprovalCommands::approve(const std::string& what, ApprovalStore& store, FILE* out, FILE* err)
{
    Client client;
    int number = 0;
    const bool numbered = !what.empty() && what.size() <= 9 &&
                          what.find_first_not_of("0123456789") == std::string::npos && (number = std::stoi(what)) > 0;
    if (numbered) {
        const Client* waiting = store.findWaitingNumber(number);
        if (!waiting) {
            std::fprintf(err, "zim-media-service: no client waiting as number %d (see: zim-media-service phones)\n",
                         number);
            return 1;
        }
        client = *waiting;
    } else if (std::optional<uint32_t> address = parseIp(what)) {
        const Client* waiting = store.findWaitingAt(*address);
        if (!waiting) {
            std::fprintf(err, "zim-media-service: no phone waiting at %s (see: zim-media-service phones)\n",
                         DisplayText::safe(what).c_str());
            return 1;
        }
        client = *waiting;
    } else if (ApprovalStore::usableId(what)) {
        const Client* waiting = store.findWaiting(what);
        if (waiting) {
            client = *waiting;
        } else {
            client.kind = ApprovalStore::KIND_PHONE;
            client.id = what;
        }
    } else {
        std::fprintf(err, "zim-media-service: not a number, a MAC text or an IPv4 address: %s\n",
                     DisplayText::safe(what).c_str());
        return 2;
    }
    client.approved = 0;  // now
    if (!store.approve(client)) {
        std::fprintf(err, "zim-media-service: %s\n", store.error().c_str());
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
    const Client* browser = store.findApproved(what) ? nullptr : store.findBrowserByHash(what);
    if (browser) id = browser->id;
    if (!store.forget(id)) {
        std::fprintf(err, "zim-media-service: %s\n", DisplayText::safe(store.error()).c_str());
        return 1;
    }
    std::fprintf(out, "Forgot %s.\n", browser ? ApprovalStore::tokenHash(id).c_str() : DisplayText::safe(id).c_str());
    return 0;
}

}  // namespace zimsvc
