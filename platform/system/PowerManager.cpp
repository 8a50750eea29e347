/*
 * Keeps a process-wide keep-on flag and one screen listener, to which screen changes are passed on
 * directly in the caller's thread.
 */
#include "platform/system/PowerManager.h"

namespace Osp { namespace System {

namespace {
bool s_keepOn = false;
// Not owned: a listener must be cleared or replaced before it is destroyed.
IScreenEventListener* s_listener = nullptr;
}  // namespace

result PowerManager::KeepScreenOnState(bool keepOn, bool dimming)
{
    (void)dimming;  // the window never dims
    s_keepOn = keepOn;
    return Osp::Base::E_SUCCESS;
}

bool PowerManager::IsScreenKeptOn() { return s_keepOn; }

void PowerManager::SetScreenEventListener(IScreenEventListener& listener) { s_listener = &listener; }

void PowerManager::ClearScreenEventListener() { s_listener = nullptr; }

void PowerManager::NotifyScreen(bool on)
{
    if (!s_listener) return;
    if (on) s_listener->OnScreenOn();
    else s_listener->OnScreenOff();
}

}}  // namespace Osp::System
