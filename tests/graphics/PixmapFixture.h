#pragma once
// Helpers for pixmap tests: pixmaps from literal pixels, their pixels back,
// and the test's scratch folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/bPixmap.h"
#include "tests/support/DeviceTest.h"

namespace pixmaptest {

using Pixels = std::vector<uint32_t>;

inline void setPixels(bPixmap& p, int w, int h, const Pixels& px)
{
    ASSERT_EQ(px.size(), static_cast<size_t>(w) * h);
    ASSERT_TRUE(p.create(w, h, nullptr));
    uint32_t* d = p.lock();
    ASSERT_NE(d, nullptr);
    std::copy(px.begin(), px.end(), d);
    p.unlock();
}

inline Pixels pixelsOf(const bPixmap& p)
{
    const uint32_t* s = p.lockRead();
    if (!s) return {};
    Pixels out(s, s + static_cast<size_t>(p.width()) * p.height());
    p.unlock();
    return out;
}

// Pixel (x, y) labelled x + 16 y with opaque alpha, for mapping tests.
inline Pixels labelled(int w, int h)
{
    Pixels px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(0xFF000000u | static_cast<uint32_t>(x + 16 * y));
    return px;
}
inline uint32_t label(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x + 16 * y); }

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PixmapTest : public zimtest::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        dir = scratch.string();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    bPixmap codecOwner;  // the first default-constructed pixmap makes the shared codec
    std::string dir;
};

}  // namespace pixmaptest
