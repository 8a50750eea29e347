#pragma once
// A semaphore of count 1, taken around work that must not interleave. Not
// re-entrant: a second lock() inside a locked bracket waits for ever.

#include "platform/base/Runtime.h"
#include "platform/base/String.h"

class bSemaphore {
public:
    explicit bSemaphore(const Osp::Base::String& name = Osp::Base::String());
    bSemaphore(const bSemaphore&) = delete;
    bSemaphore& operator=(const bSemaphore&) = delete;

    // True at once when the platform semaphore could not be created.
    bool lock();
    void unlock();

    Osp::Base::Runtime::Semaphore m_semaphore;
    bool m_created = false;
};
