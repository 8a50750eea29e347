/*
 * Owns one ARGB bitmap and keeps two sizes for it: the logical one in m_width and m_height, and
 * the buffer's in m_info, which a successful lock() refreshes. A deferred load() only stores the
 * paths; valid() and ptr() do the decoding, while lock() does not, so pixel access to a pending
 * pixmap fails until one of them has run. The pixel operations lock, work within the smaller of
 * the sizes involved, and unlock. Replacing the bitmap must be followed by bufUpdate(), or m_info
 * would describe the old buffer.
 */
#include "graphics/bPixmap.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics/PixelMath.h"
#include "platform/media/Image.h"

using Osp::Base::ByteBuffer;
using Osp::Base::IsFailed;
using Osp::Base::String;
using Osp::Graphics::Bitmap;
using Osp::Graphics::BufferInfo;
using Osp::Graphics::Canvas;
using Osp::Graphics::Dimension;
using Osp::Graphics::Rectangle;
using Osp::Media::Image;

// One decoder shared by all pixmaps and made by the default constructor. The sized constructor
// does not make it, so loadDirect() and the JPEG copy return false while it is null.
Image* bPixmap::m_img = nullptr;

namespace {

constexpr int KIND_YUV420 = 4;
constexpr int KIND_JPEG = 5;

uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

uint32_t yuvToArgb(int y, int u, int v)
{
    // Green is the luma itself; red and blue add twice the chroma's distance from 128. With y 100
    // and v 150, red is 100 + 300 - 256 = 144; with v 0 it would be -156 and is clamped to 0.
    return 0xFF000000u | (uint32_t(clampByte(y + 2 * v - 256)) << 16) | (uint32_t(y) << 8) | clampByte(y + 2 * u - 256);
}

bool endsWithIgnoreCase(const String& path, const char* ending)
{
    const int n = static_cast<int>(std::strlen(ending));
    if (path.GetLength() < n) return false;
    return path.Mid(path.GetLength() - n, n).Equals(String(ending), false);
}

}  // namespace

// --- lifetime ---

bPixmap::bPixmap()
{
    if (!m_img) {
        m_img = new Image();
        m_img->Construct();
    }
}

bPixmap::bPixmap(int w, int h) { create(w, h, nullptr); }

bPixmap::~bPixmap() { destroy(); }

// A bitmap that already has this size is kept along with its old pixels, so callers must overwrite
// whatever they need fresh. Whether there is a usable buffer shows in the lock() that follows.
bool bPixmap::create(int w, int h, Canvas* canvas)
{
    if (m_bitmap && m_width == w && m_height == h) return true;
    destroy();
    m_bitmap = new Bitmap();
    m_width = w;
    m_height = h;
    if (canvas) m_bitmap->Construct(*canvas, Rectangle(0, 0, w, h));
    else m_bitmap->Construct(Dimension(w, h), Osp::Graphics::PIXEL_FORMAT_ARGB8888);
    bufUpdate();
    return true;
}

// The paths survive, which loadDirect() needs because it calls this before decoding. With the
// bitmap gone, bufUpdate() clears m_info.
void bPixmap::destroy()
{
    delete m_bitmap;
    m_bitmap = nullptr;
    bufUpdate();
    m_width = 0;
    m_height = 0;
    m_pending = false;
}

// Gives up the pixels but keeps the logical size, so the dimensions stay known until valid() or
// ptr() decodes the file again. A pixmap without a path could not be brought back and is left
// alone. Changes made to the pixels since loading are lost.
void bPixmap::free()
{
    if (!m_bitmap || m_path.IsEmpty()) return;
    delete m_bitmap;
    m_bitmap = nullptr;
    m_pending = true;
}

// Moves ownership of the bitmap without copying pixels. The paths of both pixmaps stay where they
// are.
void bPixmap::take(bPixmap& other)
{
    if (&other == this) return;  // destroying first would lose the image
    destroy();
    m_bitmap = other.m_bitmap;
    m_width = other.m_width;
    m_height = other.m_height;
    other.m_bitmap = nullptr;
    other.m_width = 0;
    other.m_height = 0;
    bufUpdate();
}

// --- loading and saving ---

bool bPixmap::load(const String& path, const String& maskPath, bool deferred)
{
    m_path = path;
    m_maskPath = maskPath;
    m_pending = deferred;
    if (deferred) return true;
    return loadDirect(true);
}

// False without force can simply mean that nothing was pending, so valid() and ptr() look at
// m_bitmap instead of this result.
bool bPixmap::loadDirect(bool force)
{
    if (!force && !m_pending) return false;
    // Cleared before decoding, so a missing or broken file is tried once and not again on each
    // valid() or ptr().
    m_pending = false;
    destroy();
    if (m_path.IsEmpty() || !m_img) return false;
    m_bitmap = m_img->DecodeN(m_path, Osp::Media::BITMAP_PIXEL_FORMAT_ARGB8888);
    if (!m_bitmap) return false;
    m_width = m_bitmap->GetWidth();
    m_height = m_bitmap->GetHeight();
    bufUpdate();
    if (m_maskPath.IsEmpty()) return true;

    // The mask's green channel becomes the alpha of the overlapping rectangle.
    Bitmap* mask = m_img->DecodeN(m_maskPath, Osp::Media::BITMAP_PIXEL_FORMAT_ARGB8888);
    BufferInfo mi;
    // A mask that cannot be decoded or locked is passed over: the image keeps its own alpha and
    // the load still succeeds.
    if (mask && !IsFailed(mask->Lock(mi))) {
        if (uint32_t* dst = lock()) {
            const auto* src = static_cast<const uint32_t*>(mi.pPixels);
            const int rows = std::min(mi.height, m_info.height);
            const int cols = std::min(mi.width, m_info.width);
            for (int r = 0; r < rows; ++r) {
                const uint32_t* s = src + static_cast<size_t>(r) * mi.width;
                uint32_t* d = dst + static_cast<size_t>(r) * m_info.width;
                // A mask word 0xFF408000 has green 0x80, which the shift by 16 turns into alpha
                // 0x80000000. Pixels beyond the mask keep their alpha.
                for (int c = 0; c < cols; ++c) d[c] = (d[c] & 0x00FFFFFFu) | ((s[c] & 0x0000FF00u) << 16);
            }
            unlock();
        }
        mask->Unlock();
    }
    delete mask;
    return true;
}

// A path with none of the known endings is written as JPEG. A pending pixmap is not decoded here
// and gives false.
bool bPixmap::save(const String& path) const
{
    if (!m_bitmap) return false;  // nothing to hand to the encoder
    Image codec;
    if (IsFailed(codec.Construct())) return false;
    Osp::Media::ImageFormat format = Osp::Media::IMG_FORMAT_JPG;
    if (endsWithIgnoreCase(path, ".png")) format = Osp::Media::IMG_FORMAT_PNG;
    else if (endsWithIgnoreCase(path, ".gif")) format = Osp::Media::IMG_FORMAT_GIF;
    else if (endsWithIgnoreCase(path, ".bmp")) format = Osp::Media::IMG_FORMAT_BMP;
    return !IsFailed(codec.EncodeToFile(*m_bitmap, format, path, true));
}

// --- state ---

bool bPixmap::valid()
{
    loadDirect(false);
    return m_bitmap != nullptr;
}

Bitmap* bPixmap::ptr()
{
    loadDirect(false);
    return m_bitmap;
}

// --- buffer access ---

uint32_t* bPixmap::lock(long timeout)
{
    // The lock also refreshes m_info, which callers read for the row length right afterwards.
    if (!m_bitmap || IsFailed(m_bitmap->Lock(m_info, timeout))) return nullptr;
    return static_cast<uint32_t*>(m_info.pPixels);
}

const uint32_t* bPixmap::lockRead(long timeout) const
{
    // Uses a local record because a const method cannot refresh m_info; crop() therefore takes its
    // source's row length from the m_info filled earlier.
    BufferInfo info;
    if (!m_bitmap || IsFailed(m_bitmap->Lock(info, timeout))) return nullptr;
    return static_cast<const uint32_t*>(info.pPixels);
}

void bPixmap::unlock() const
{
    if (m_bitmap) m_bitmap->Unlock();
}

void bPixmap::bufUpdate()
{
    // Locks just for the side effect of filling m_info.
    if (lock()) {
        unlock();
    } else {
        m_info.width = 0;
        m_info.height = 0;
        m_info.pPixels = nullptr;
    }
}

// An empty pixmap has no scale between logical and buffer size: 0.
int bPixmap::bufX(int x) const
{
    // With a logical width of 200 over a buffer of 100, x 50 becomes 25. The product is formed in
    // 64 bits so that it cannot overflow.
    return m_width ? static_cast<int>(static_cast<long long>(x) * m_info.width / m_width) : 0;
}

int bPixmap::bufY(int y) const
{
    return m_height ? static_cast<int>(static_cast<long long>(y) * m_info.height / m_height) : 0;
}

unsigned long bPixmap::getPixel(int x, int y)
{
    // 0 stands for a position outside or a failed lock, and is also the value of a fully
    // transparent black pixel.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const uint32_t* p = lock();
    if (!p) return 0;
    const int bx = bufX(x), by = bufY(y);
    unsigned long v = 0;
    if (bx < m_info.width && by < m_info.height) v = p[bx + static_cast<size_t>(by) * m_info.width];
    unlock();
    return v;
}

void bPixmap::fill(unsigned long colour)
{
    uint32_t* p = lock();
    if (!p) return;
    std::fill_n(p, static_cast<size_t>(bufSize()), static_cast<uint32_t>(colour));
    unlock();
}

// --- copies ---

bool bPixmap::copy(Bitmap* bitmap)
{
    if (!bitmap) return false;
    BufferInfo si;
    if (IsFailed(bitmap->Lock(si))) return false;
    create(bitmap->GetWidth(), bitmap->GetHeight(), nullptr);
    uint32_t* dst = lock();
    if (!dst) {
        bitmap->Unlock();
        return false;
    }
    const size_t count = std::min(static_cast<size_t>(si.width) * si.height, static_cast<size_t>(bufSize()));
    // Copying a pixmap's own bitmap makes create() keep it, so both pointers are equal, and memcpy
    // must not be given overlapping ranges.
    if (dst != si.pPixels) std::memcpy(dst, si.pPixels, count * sizeof(uint32_t));
    unlock();
    bitmap->Unlock();
    return true;
}

// ptr() decodes a pending source first.
bool bPixmap::copy(bPixmap& other) { return copy(other.ptr()); }

bool bPixmap::copy(Canvas* canvas)
{
    if (!canvas) return false;
    BufferInfo ci;
    if (IsFailed(canvas->Lock(ci))) return false;
    const Rectangle bounds = canvas->GetBounds();
    create(bounds.width, bounds.height, nullptr);
    uint32_t* dst = lock();
    if (!dst || !ci.pPixels) {
        if (dst) unlock();
        canvas->Unlock();
        return false;
    }
    // Rows of the canvas buffer may be longer than its width.
    const int bytesPerPixel = ci.bitsPerPixel == 16 ? 2 : 4;
    // A pitch too small for a row is replaced by the packed length. A canvas 100 wide at 4 bytes
    // steps 448 bytes with pitch 448, but 400 with pitch 0.
    const int pitch = ci.pitch >= ci.width * bytesPerPixel ? ci.pitch : ci.width * bytesPerPixel;
    const size_t total = std::min(static_cast<size_t>(bufSize()), static_cast<size_t>(ci.width) * ci.height);
    const auto* base = static_cast<const uint8_t*>(ci.pPixels);
    for (size_t i = 0; i < total; ++i) {
        const size_t row = i / static_cast<size_t>(ci.width), col = i % static_cast<size_t>(ci.width);
        const uint8_t* p = base + row * static_cast<size_t>(pitch) + col * bytesPerPixel;
        if (bytesPerPixel == 2) {
            uint32_t d;
            uint16_t w16;
            std::memcpy(&w16, p, 2);
            d = w16;
            // Expands 5-6-5 bits by shifting alone, leaving the low bits zero: 0xFFFF becomes
            // 0xFFF8FCF8.
            dst[i] = 0xFF000000u | ((d & 0xF800u) << 8) | ((d & 0x07E0u) << 5) | ((d << 3) & 0xFFu);
        } else {
            // The canvas keeps its words premultiplied; a pixmap holds straight ARGB.
            uint32_t word;
            std::memcpy(&word, p, 4);
            dst[i] = Osp::Graphics::unpremultiply(word);
        }
    }
    unlock();
    canvas->Unlock();
    return true;
}

bool bPixmap::copy(ByteBuffer& data, int kind, int w, int h, int outW, int outH, bool mirror, bool rotate)
{
    if (outW < 1) outW = w;
    if (outH < 1) outH = h;
    // A JPEG takes its size from the decoded image; the sizes and the mirror and rotate flags are
    // ignored. The old image is dropped before decoding, so a failure leaves the pixmap empty.
    if (kind == KIND_JPEG) {
        if (!m_img) return false;
        destroy();
        if (IsFailed(m_img->Construct())) return false;
        m_bitmap = m_img->DecodeN(data, Osp::Media::IMG_FORMAT_JPG, Osp::Media::BITMAP_PIXEL_FORMAT_ARGB8888);
        if (!m_bitmap) return false;
        m_width = m_bitmap->GetWidth();
        m_height = m_bitmap->GetHeight();
        bufUpdate();
        return true;
    }
    if (kind != KIND_YUV420) return false;
    const uint8_t* yuv = data.GetPointer();
    if (!yuv || w <= 0 || h <= 0) return false;
    // The frame must hold every byte the chroma indexing reaches, odd sizes included.
    const long long lumaSize = static_cast<long long>(w) * h;
    // For a 5 x 3 frame the luma takes 15 bytes, a chroma plane 15 / 4 = 3, and the last chroma
    // index is 1 * 2 + 2 = 4, so 15 + 3 + 4 + 1 = 23 bytes are required.
    const long long chromaLast = static_cast<long long>((h - 1) / 2) * (w / 2) + (w - 1) / 2;
    if (static_cast<long long>(data.GetLimit()) < lumaSize + lumaSize / 4 + chromaLast + 1) return false;
    const uint8_t* planeU = yuv + lumaSize;
    const uint8_t* planeV = planeU + lumaSize / 4;

    // Comes after the checks, so a frame that is too short leaves the current image untouched.
    create(outW, outH, nullptr);
    uint32_t* dst = lock();
    if (!dst) return false;
    const int dw = m_info.width, dh = m_info.height;
    auto colourAt = [&](int x, int y) {
        const size_t c = static_cast<size_t>(y / 2) * (w / 2) + x / 2;
        return yuvToArgb(yuv[static_cast<size_t>(y) * w + x], planeU[c], planeV[c]);
    };
    // Tests against the real buffer size, which is not assumed to equal outW x outH.
    auto put = [&](long long row, long long col, uint32_t v) {
        if (row >= 0 && col >= 0 && row < dh && col < dw) dst[row * dw + col] = v;
    };
    // A quarter turn clockwise: the source's top left pixel goes to the last column of row 0.
    // Turning 4 x 2 into 2 x 4 sends pixel (3, 0) to row 3, column 1. The mirror flag is not
    // looked at here.
    if (rotate) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                put(static_cast<long long>(x) * outH / w, outW - 1 - static_cast<long long>(y) * outW / h,
                    colourAt(x, y));
    } else if (outW <= w && outH <= h) {
        // When neither side grows, walking the source reaches each target pixel; where several
        // source pixels share one, the last written stays.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int xm = mirror ? w - 1 - x : x;
                put(static_cast<long long>(y) * outH / h, static_cast<long long>(xm) * outW / w, colourAt(x, y));
            }
    } else {
        // When a side grows, walking the source would leave gaps, so the target is walked instead.
        // From width 2 to 4 the columns read 0, 0, 1, 1, or 1, 1, 0, 0 when mirrored.
        for (int r = 0; r < outH; ++r) {
            const int sy = static_cast<int>(static_cast<long long>(r) * h / outH);
            for (int c = 0; c < outW; ++c) {
                const int sx = static_cast<int>(
                    (mirror ? static_cast<long long>(outW - 1 - c) : static_cast<long long>(c)) * w / outW);
                put(r, c, colourAt(sx, sy));
            }
        }
    }
    unlock();
    return true;
}

bool bPixmap::copyInto(Bitmap* bitmap, int dx, int dy, int w, int h, int sx, int sy)
{
    if (!bitmap) return false;
    BufferInfo si;
    if (IsFailed(bitmap->Lock(si))) return false;
    // Negative positions would address memory before either buffer.
    if (dx < 0 || dy < 0 || sx < 0 || sy < 0) {
        bitmap->Unlock();
        return false;
    }
    // A negative size means the whole bitmap and is resolved before trimming: from a source 100
    // wide, w -1 with sx 30 becomes 100 and then 70.
    if (w < 0) w = bitmap->GetWidth();
    if (h < 0) h = bitmap->GetHeight();
    if (w > bitmap->GetWidth() - sx) w = bitmap->GetWidth() - sx;
    if (h > bitmap->GetHeight() - sy) h = bitmap->GetHeight() - sy;
    // valid() also decodes a pending image, so the copy lands on it. An empty pixmap is made just
    // large enough for the offset plus the copied area.
    if (!valid()) {
        create(w + dx, h + dy, nullptr);
    } else {
        if (w > m_width - dx) w = m_width - dx;
        if (h > m_height - dy) h = m_height - dy;
    }
    uint32_t* dst = lock();
    if (!dst) {
        bitmap->Unlock();
        return false;
    }
    const auto* src = static_cast<const uint32_t*>(si.pPixels);
    const int bsx = bufX(sx), bsy = bufY(sy), bdx = bufX(dx), bdy = bufY(dy);
    // Stay inside both buffers whatever the logical sizes said.
    const int cols = std::min({bufX(w), si.width - bsx, m_info.width - bdx});
    const int rows = std::min({bufY(h), si.height - bsy, m_info.height - bdy});
    // The test on cols matters because a negative count cast to size_t would become huge. memmove
    // is used since source and target may be the same bitmap.
    for (int i = 0; i < rows && cols > 0; ++i)
        std::memmove(dst + static_cast<size_t>(bdy + i) * m_info.width + bdx,
                     src + static_cast<size_t>(bsy + i) * si.width + bsx, static_cast<size_t>(cols) * 4);
    unlock();
    bitmap->Unlock();
    return true;
}

bool bPixmap::crop(int x, int y, int w, int h, bPixmap* source)
{
    bPixmap temp;
    // Cropping in place moves the image into temp first, because create() would otherwise delete
    // the source or hand back the same buffer to be overwritten while it is read. temp frees it on
    // return.
    if (!source || source == this) {
        temp.take(*this);
        source = &temp;
    }
    create(w, h, nullptr);
    uint32_t* dst = lock();
    if (!dst) return false;
    const uint32_t* src = source->lockRead();
    if (!src) {
        unlock();
        return false;
    }
    const int srcRow = source->m_info.width;
    const int srcW = std::min(source->m_width, source->m_info.width);
    const int srcH = std::min(source->m_height, source->m_info.height);
    const int rows = std::min(bufY(h), m_info.height), cols = std::min(bufX(w), m_info.width);
    for (int i = 0; i < rows; ++i) {
        uint32_t* d = dst + static_cast<size_t>(i) * m_info.width;
        const long long sy = static_cast<long long>(y) + i;
        for (int j = 0; j < cols; ++j) {
            const long long sx = static_cast<long long>(x) + j;
            // Positions outside the source become transparent, so the crop may reach past its
            // edges: with x -10 the first ten columns are 0 and column 10 reads source column 0.
            d[j] = (sx >= 0 && sy >= 0 && sx < srcW && sy < srcH) ? src[sy * srcRow + sx] : 0u;
        }
    }
    source->unlock();
    unlock();
    return true;
}
