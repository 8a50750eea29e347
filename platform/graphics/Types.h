#pragma once
// Plain geometry and colour values of the graphics platform.

#include <cstdint>

namespace Osp { namespace Graphics {

struct Point {
    int x = 0, y = 0;
    Point() = default;
    Point(int px, int py) : x(px), y(py) {}
    bool operator==(const Point&) const = default;
};

struct Dimension {
    int width = 0, height = 0;
    Dimension() = default;
    Dimension(int w, int h) : width(w), height(h) {}
    bool operator==(const Dimension&) const = default;
};

struct Rectangle {
    int x = 0, y = 0, width = 0, height = 0;
    Rectangle() = default;
    Rectangle(int px, int py, int w, int h) : x(px), y(py), width(w), height(h) {}
    bool operator==(const Rectangle&) const = default;
};

// A colour word 0xAARRGGBB. With hasAlpha false the alpha byte is forced to 255.
class Color {
public:
    Color() = default;
    explicit Color(uint32_t argb, bool hasAlpha = true) : m_argb(hasAlpha ? argb : (argb | 0xFF000000u)) {}
    uint32_t GetRGB32() const { return m_argb; }
    uint8_t GetAlpha() const { return static_cast<uint8_t>(m_argb >> 24); }
    bool operator==(const Color& o) const { return m_argb == o.m_argb; }

private:
    uint32_t m_argb = 0xFF000000u;
};

enum PixelFormat { PIXEL_FORMAT_RGB565 = 1, PIXEL_FORMAT_ARGB8888 = 2 };

// What a Lock hands out: the buffer's size, pitch in bytes and first pixel.
struct BufferInfo {
    int width = 0;
    int height = 0;
    int pitch = 0;
    int bitsPerPixel = 0;
    PixelFormat pixelFormat = PIXEL_FORMAT_ARGB8888;
    void* pPixels = nullptr;
};

}}  // namespace Osp::Graphics
