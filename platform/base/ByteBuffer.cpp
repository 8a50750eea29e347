/*
 * Sizes or fills a byte buffer, replacing what it held; a negative length, or a null source with
 * bytes to copy, leaves it unchanged.
 */
#include "platform/base/ByteBuffer.h"

#include <cstddef>

namespace Osp { namespace Base {

result ByteBuffer::Construct(int capacity)
{
    if (capacity < 0) return E_INVALID_ARG;
    m_data.assign(static_cast<std::size_t>(capacity), 0);
    return E_SUCCESS;
}

result ByteBuffer::Construct(const uint8_t* data, int length)
{
    if (length < 0 || (length > 0 && !data)) return E_INVALID_ARG;
    m_data.assign(data, data + length);
    return E_SUCCESS;
}

}}  // namespace Osp::Base
