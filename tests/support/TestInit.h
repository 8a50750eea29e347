#pragma once
// The form hook for test programs: init(bApp*) calls the hook set here
// (none by default, so init returns null).

#include <functional>

class bApp;
class bWidget;

namespace zimtest {

void setInitHook(std::function<bWidget*(bApp*)> hook);  // an empty function restores the default

}  // namespace zimtest
