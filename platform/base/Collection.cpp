/*
 * Keeps bare pointers in the order they were added and refuses null, so a null from GetAt can only
 * mean an index out of range.
 */
#include "platform/base/Collection.h"

#include <cstddef>

namespace Osp { namespace Base { namespace Collection {

result ArrayList::Construct(int capacity)
{
    if (capacity < 0) return E_INVALID_ARG;
    m_items.reserve(static_cast<std::size_t>(capacity));
    return E_SUCCESS;
}

result ArrayList::Add(Object* obj)
{
    if (!obj) return E_INVALID_ARG;
    m_items.push_back(obj);
    return E_SUCCESS;
}

Object* ArrayList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

void ArrayList::RemoveAll(bool deleteObjects)
{
    // Each pointer must be in the list once here, since a duplicate would be deleted twice.
    if (deleteObjects)
        for (Object* o : m_items) delete o;
    m_items.clear();
}

}}}  // namespace Osp::Base::Collection
