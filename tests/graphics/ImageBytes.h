#pragma once
// Hand-made image headers and chunks for the codec tests: valid headers that
// declare a size, followed by little or no image data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagebytes {

inline uint32_t crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline void put32be(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// One PNG chunk: length, type, body and checksum. A declared length other
// than the body's makes a chunk that claims more than it holds.
inline std::vector<uint8_t> pngChunk(const char* type, const std::vector<uint8_t>& body, int64_t declared = -1)
{
    std::vector<uint8_t> typed(type, type + 4), out;
    typed.insert(typed.end(), body.begin(), body.end());
    put32be(out, declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared));
    out.insert(out.end(), typed.begin(), typed.end());
    put32be(out, crc32(typed.data(), typed.size()));
    return out;
}

// A PNG signature and a valid IHDR declaring w x h, with no image data.
inline std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    put32be(chunk, w);
    put32be(chunk, h);
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    put32be(b, 13);
    b.insert(b.end(), chunk.begin(), chunk.end());
    put32be(b, crc32(chunk.data(), chunk.size()));
    return b;
}

inline std::vector<uint8_t> bmpHeader(int32_t w, int32_t h)
{
    std::vector<uint8_t> b(54, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(w));
    put(22, static_cast<uint32_t>(h));
    b[26] = 1, b[28] = 32;
    return b;
}

inline std::vector<uint8_t> gifHeader(uint16_t w, uint16_t h)
{
    std::vector<uint8_t> b = {
        'G', 'I', 'F', '8',  '9',  'a',  uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0x80, 0, 0,
        0,   0,   0,   0xFF, 0xFF, 0xFF, ';'};
    return b;
}

// A GIF whose one frame covers its w x h screen, with a few bytes of image data.
inline std::vector<uint8_t> gifFrame(uint16_t w, uint16_t h)
{
    std::vector<uint8_t> b = gifHeader(w, h);
    b.pop_back();  // the trailer
    b.insert(b.end(),
             {',', 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 2, 2, 0x4C, 0x01, 0, ';'});
    return b;
}

// A JPEG (baseline or progressive) with its frame header changed to w x h.
inline std::vector<uint8_t> resizedJpeg(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(h >> 8), jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8), jpeg[i + 8] = uint8_t(w);
            break;
        }
    }
    return jpeg;
}

}  // namespace imagebytes
