#pragma once
// The command line's own sub-commands on the approved list:
//   phones                  the approved clients and those waiting
//   approve NUMBER|MAC|ADDRESS  let a phone in (a waiting one by its number in
//                               `phones`, or by its address)
//   forget MAC|HASH             take a client off the list (a browser by the
//                               start of its token's hash, as `phones` shows it)
// They change the file; a running service reads it again within a second.

#include <cstdio>
#include <string>
#include <vector>

#include "service/approval/ApprovalStore.h"

namespace zimsvc {

class ApprovalCommands {
public:
    // The sub-commands as the usage line and --help name them.
    static constexpr const char* USAGE = "phones | approve NUMBER|MAC|ADDRESS | forget MAC|HASH";

    static bool isCommand(const std::string& word);
    // args[0] is the sub-command. The exit status: 0 done, 1 refused or failed
    // (the reason on err), 2 wrong use.
    static int run(const std::vector<std::string>& args, ApprovalStore& store, FILE* out, FILE* err);

private:
    static int list(const ApprovalStore& store, FILE* out);
    static int approve(const std::string& what, ApprovalStore& store, FILE* out, FILE* err);
    static int forget(const std::string& what, ApprovalStore& store, FILE* out, FILE* err);
};

}  // namespace zimsvc
