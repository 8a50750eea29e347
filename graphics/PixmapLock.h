#pragma once
// Scoped lock of a pixmap's bitmap for the effect loops: the buffer's size and
// first word, released on every path out of an operation.

#include <cstdint>

#include "graphics/bPixmap.h"

class PixmapLock {
public:
    explicit PixmapLock(const bPixmap* pixmap)
    {
        if (pixmap && pixmap->m_bitmap && !Osp::Base::IsFailed(pixmap->m_bitmap->Lock(m_info))) {
            m_bitmap = pixmap->m_bitmap;
            if (!m_info.pPixels || m_info.width <= 0 || m_info.height <= 0) release();
        }
    }
    ~PixmapLock() { release(); }
    PixmapLock(const PixmapLock&) = delete;
    PixmapLock& operator=(const PixmapLock&) = delete;

    explicit operator bool() const { return m_bitmap != nullptr; }
    uint32_t* pixels() const { return m_bitmap ? static_cast<uint32_t*>(m_info.pPixels) : nullptr; }
    uint32_t* row(int y) const { return pixels() + static_cast<size_t>(y) * static_cast<size_t>(m_info.width); }
    int width() const { return m_bitmap ? m_info.width : 0; }
    int height() const { return m_bitmap ? m_info.height : 0; }
    size_t count() const { return static_cast<size_t>(width()) * static_cast<size_t>(height()); }
    void release()
    {
        if (m_bitmap) m_bitmap->Unlock();
        m_bitmap = nullptr;
    }

private:
    Osp::Graphics::Bitmap* m_bitmap = nullptr;
    Osp::Graphics::BufferInfo m_info;
};
