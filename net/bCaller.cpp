/*
 * Forwards a raised event to the current receiver, or drops it.
 */
#include "net/bCaller.h"

#include "net/bCallback.h"

void bCaller::callback(const Osp::Base::String& name, void* data)
{
    if (m_callback) m_callback->onCallback(name, this, data);
}
