/*
 * Lets one holder at a time through lock() until unlock(), using a platform semaphore created with
 * a count of 1.
 */
#include "net/bSemaphore.h"

using namespace Osp::Base;

bSemaphore::bSemaphore(const String& name)
{
    result r = name.IsEmpty() ? m_semaphore.Create(1) : m_semaphore.Create(name, 1);
    m_created = !IsFailed(r);
}

bool bSemaphore::lock()
{
    if (!m_created) return true;
    return !IsFailed(m_semaphore.Acquire(Runtime::Semaphore::INFINITE));
}

void bSemaphore::unlock()
{
    if (m_created) m_semaphore.Release();
}
