#pragma once
// A growable list of owned-by-caller objects, as the platform's collections offer it.

#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Result.h"

namespace Osp { namespace Base { namespace Collection {

class ArrayList : public Object {
public:
    ArrayList() = default;
    ~ArrayList() override = default;
    result Construct(int capacity = 10);
    result Add(Object* obj);  // the list keeps the pointer; RemoveAll(true) deletes
    int GetCount() const { return static_cast<int>(m_items.size()); }
    Object* GetAt(int index) const;
    void RemoveAll(bool deleteObjects = false);

private:
    std::vector<Object*> m_items;
};

}}}  // namespace Osp::Base::Collection
