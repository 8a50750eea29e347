#pragma once
// A short list of rectangles that need drawing or showing again. Rectangles
// that overlap much are merged into their bounding box, and the list never
// grows past a few entries (the two that grow least when joined are joined),
// so walking it stays cheap and every pixel is still covered.

#include <algorithm>
#include <cstdint>

#include "platform/graphics/Types.h"

namespace Osp { namespace Graphics {

class DirtyRegion {
public:
    static constexpr int MAX_RECTS = 8;

    void add(const Rectangle& r);  // empty rectangles are ignored
    void add(const DirtyRegion& other);
    void clear() { m_count = 0; }
    bool empty() const { return m_count == 0; }
    int count() const { return m_count; }
    const Rectangle& operator[](int i) const { return m_rects[i]; }
    const Rectangle* begin() const { return m_rects; }
    const Rectangle* end() const { return m_rects + m_count; }
    bool intersects(const Rectangle& r) const;
    // Each rectangle cut to the bounds; those left empty are dropped.
    void clipTo(const Rectangle& bounds);
    Rectangle extents() const;
    int64_t area() const;  // sum of the rectangles' areas (they do not overlap much)

private:
    void mergeAt(int i, int j);
    Rectangle m_rects[MAX_RECTS];
    int m_count = 0;
};

// Geometry helpers shared by the canvas, the region and the screen. Header
// only: the frame buffer (below the graphics library) keeps a region too.
inline bool isEmptyRect(const Rectangle& r) { return r.width <= 0 || r.height <= 0; }

namespace dirty_detail {

inline int64_t areaOf(const Rectangle& r) { return isEmptyRect(r) ? 0 : static_cast<int64_t>(r.width) * r.height; }

inline Rectangle fromEdges(long long x0, long long y0, long long x1, long long y1)
{
    if (x1 <= x0 || y1 <= y0) return Rectangle(0, 0, 0, 0);
    return Rectangle(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

inline long long right(const Rectangle& r) { return static_cast<long long>(r.x) + r.width; }
inline long long bottom(const Rectangle& r) { return static_cast<long long>(r.y) + r.height; }

}  // namespace dirty_detail

// Empty (0, 0, 0, 0) when apart.
inline Rectangle intersectRects(const Rectangle& a, const Rectangle& b)
{
    using namespace dirty_detail;
    return fromEdges(std::max<long long>(a.x, b.x), std::max<long long>(a.y, b.y), std::min(right(a), right(b)),
                     std::min(bottom(a), bottom(b)));
}

// The bounding box; an empty side gives the other.
inline Rectangle unionRects(const Rectangle& a, const Rectangle& b)
{
    using namespace dirty_detail;
    if (isEmptyRect(a)) return b;
    if (isEmptyRect(b)) return a;
    return fromEdges(std::min<long long>(a.x, b.x), std::min<long long>(a.y, b.y), std::max(right(a), right(b)),
                     std::max(bottom(a), bottom(b)));
}

namespace dirty_detail {

// Joining pays when the box wastes little: no more than the smaller part's
// area is drawn twice or for nothing.
inline bool worthMerging(const Rectangle& a, const Rectangle& b)
{
    const int64_t joined = areaOf(unionRects(a, b));
    return joined - areaOf(a) - areaOf(b) + areaOf(intersectRects(a, b)) <= std::min(areaOf(a), areaOf(b));
}

}  // namespace dirty_detail

inline void DirtyRegion::mergeAt(int i, int j)
{
    m_rects[i] = unionRects(m_rects[i], m_rects[j]);
    m_rects[j] = m_rects[--m_count];
}

inline void DirtyRegion::add(const Rectangle& r)
{
    if (isEmptyRect(r)) return;
    m_rects[m_count++] = r;
    // Join while some pair is worth it; a joined box may reach further ones.
    for (bool joined = true; joined;) {
        joined = false;
        for (int i = 0; i < m_count && !joined; ++i)
            for (int j = i + 1; j < m_count && !joined; ++j)
                if (dirty_detail::worthMerging(m_rects[i], m_rects[j])) {
                    mergeAt(i, j);
                    joined = true;
                }
    }
    if (m_count < MAX_RECTS) return;
    // Full: join the pair whose box grows least, so the next add has room.
    int bi = 0, bj = 1;
    int64_t best = INT64_MAX;
    for (int i = 0; i < m_count; ++i)
        for (int j = i + 1; j < m_count; ++j) {
            const int64_t growth = dirty_detail::areaOf(unionRects(m_rects[i], m_rects[j])) -
                                   dirty_detail::areaOf(m_rects[i]) - dirty_detail::areaOf(m_rects[j]);
            if (growth < best) {
                best = growth;
                bi = i;
                bj = j;
            }
        }
    mergeAt(bi, bj);
}

inline void DirtyRegion::add(const DirtyRegion& other)
{
    for (const Rectangle& r : other) add(r);
}

inline bool DirtyRegion::intersects(const Rectangle& r) const
{
    for (const Rectangle& d : *this)
        if (!isEmptyRect(intersectRects(d, r))) return true;
    return false;
}

inline void DirtyRegion::clipTo(const Rectangle& bounds)
{
    int kept = 0;
    for (int i = 0; i < m_count; ++i) {
        const Rectangle c = intersectRects(m_rects[i], bounds);
        if (!isEmptyRect(c)) m_rects[kept++] = c;
    }
    m_count = kept;
}

inline Rectangle DirtyRegion::extents() const
{
    Rectangle e(0, 0, 0, 0);
    for (const Rectangle& r : *this) e = unionRects(e, r);
    return e;
}

inline int64_t DirtyRegion::area() const
{
    int64_t a = 0;
    for (const Rectangle& r : *this) a += dirty_detail::areaOf(r);
    return a;
}

}}  // namespace Osp::Graphics
