#pragma once
// The emitting side of a named event: a base of every event source. Silent
// until a receiver is set; the receiver is not owned.

#include "platform/base/String.h"

class bCallback;

class bCaller {
public:
    bCaller() = default;

    // Null silences the emitter; the next event goes to the receiver last set.
    void setCallback(bCallback* receiver) { m_callback = receiver; }
    // Calls the receiver synchronously with this bCaller as the caller.
    void callback(const Osp::Base::String& name, void* data);

    bCallback* m_callback = nullptr;
};
