#pragma once
// A sized run of bytes, as handed to codecs and camera-frame copies.

#include <cstdint>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Result.h"

namespace Osp { namespace Base {

class ByteBuffer : public Object {
public:
    result Construct(int capacity);
    result Construct(const uint8_t* data, int length);
    int GetCapacity() const { return static_cast<int>(m_data.size()); }
    int GetLimit() const { return GetCapacity(); }
    const uint8_t* GetPointer() const { return m_data.empty() ? nullptr : m_data.data(); }
    uint8_t* GetPointer() { return m_data.empty() ? nullptr : m_data.data(); }

private:
    std::vector<uint8_t> m_data;
};

}}  // namespace Osp::Base
