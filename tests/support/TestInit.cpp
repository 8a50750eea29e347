/*
 * Lets a test choose what init returns, through one function-local static that is built on first
 * use.
 */
#include "tests/support/TestInit.h"

#include <utility>

namespace {

std::function<bWidget*(bApp*)>& hook()
{
    static std::function<bWidget*(bApp*)> h;
    return h;
}

}  // namespace

namespace zimtest {

void setInitHook(std::function<bWidget*(bApp*)> h) { hook() = std::move(h); }

}  // namespace zimtest

bWidget* init(bApp* a) { return hook() ? hook()(a) : nullptr; }
