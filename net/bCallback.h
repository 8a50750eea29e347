#pragma once
// The receiving side of a named event: one handler for every emitter, which
// tells events apart by name and by the emitting bCaller.

#include "platform/base/String.h"

class bCaller;

class bCallback {
public:
    // name: the event (compare it without regard to case); data: owned by the
    // emitter and valid only during the call.
    virtual void onCallback(const Osp::Base::String& name, bCaller* caller, void* data) = 0;

protected:
    // Receivers are destroyed through their own class, never through this one.
    ~bCallback() = default;
};
