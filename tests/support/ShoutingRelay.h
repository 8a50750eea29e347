#pragma once
// Passes every event on to a receiver with its name in capitals, to show that
// receivers match event names without regard to case.

#include "net/bCallback.h"
#include "platform/base/String.h"

namespace zimtest {

template <class Receiver> struct ShoutingRelay : bCallback {
    explicit ShoutingRelay(Receiver* r) : receiver(r) {}
    void onCallback(const Osp::Base::String& name, bCaller* caller, void* data) override
    {
        Osp::Base::String loud = name;
        loud.ToUpper();
        receiver->onCallback(loud, caller, data);
    }
    Receiver* receiver;
};

}  // namespace zimtest
