// Arbitrary bytes as the approved list and the waiting list on disk, read as
// the service and the command line read them. Whatever the files hold:
//  - reading never fails on the quiet: it succeeds (a damaged file is kept
//    aside and what could be read is used) or says why;
//  - every client read has a usable id and a clean name;
//  - what was read, written again (an approval) and read back, is the same
//    list, with the new client;
//  - `phones` prints no browser's token and no control or bidirectional
//    character.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "service/approval/ApprovalCommands.h"
#include "service/approval/ApprovalStore.h"

using namespace zimsvc;
namespace fs = std::filesystem;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

const fs::path& folder()
{
    static const fs::path dir = [] {
        char templ[] = "/tmp/zim_fuzz_phones_XXXXXX";
        const char* made = mkdtemp(templ);
        return fs::path(made ? made : "/tmp/zim_fuzz_phones");
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code ec;
    fs::remove_all(folder(), ec);
    fs::create_directories(folder(), ec);
    // The first half is the approved list, the rest the waiting list.
    const size_t half = size / 2;
    std::ofstream(folder() / "phones", std::ios::binary).write(reinterpret_cast<const char*>(data), half);
    std::ofstream(folder() / "waiting", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + half), static_cast<std::streamsize>(size - half));

    ApprovalStore store(folder().string());
    if (!store.load()) {
        check(!store.error().empty());
        return 0;
    }
    for (const auto* list : {&store.approved(), &store.waiting()})
        for (const Client& c : *list) {
            check(ApprovalStore::usableId(c.id));
            check(ApprovalStore::cleanName(c.name) == c.name);
        }

    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    ApprovalCommands::run({"phones"}, store, out, out);
    std::fclose(out);
    const std::string listed(text, length);
    std::free(text);
    for (const Client& c : store.approved())
        if (c.kind == ApprovalStore::KIND_BROWSER) check(listed.find(c.id) == std::string::npos);
    for (size_t i = 0; i < listed.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(listed[i]);
        check(b >= 0x20 || b == '\n');
        check(b != 0x7f);
        check(!(b == 0xe2 && i + 1 < listed.size() && static_cast<unsigned char>(listed[i + 1]) == 0x80 &&
                i + 2 < listed.size() && (listed[i + 2] & 0xff) >= 0xaa && (listed[i + 2] & 0xff) <= 0xae));
    }

    std::vector<Client> before = store.approved();
    Client added;
    added.kind = ApprovalStore::KIND_PHONE;
    added.id = "fuzz:added";
    if (!store.approve(added)) return 0;
    ApprovalStore again(folder().string());
    check(again.load());
    check(again.findApproved("fuzz:added") != nullptr);
    for (const Client& c : before) {
        const Client* read = again.findApproved(c.id);
        check(read && read->name == c.name && read->address == c.address && read->kind == c.kind);
    }
    return 0;
}
