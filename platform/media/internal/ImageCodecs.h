#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
// The per-format decoders and encoders behind Osp::Media::Image. Decoders read
// from memory and produce width*height straight ARGB words; they check the
// declared size with imageSizeAllowed before allocating. Encoders write a host
// file path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace Osp { namespace Media {

// An encoded image in memory, read front to back by a codec's input callback.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;

    size_t left() const { return size - pos; }
    // Copies up to n bytes and returns how many were there.
    size_t read(uint8_t* out, size_t n)
    {
        if (n > left()) n = left();
        std::memcpy(out, data + pos, n);
        pos += n;
        return n;
    }
};

bool imageSizeAllowed(long long width, long long height);

result decodePng(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h);
result decodeJpeg(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h);
result decodeGif(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h);
result decodeBmp(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h);

result encodeJpeg(const std::string& path, const uint32_t* argb, int w, int h);
result encodeGif(const std::string& path, const uint32_t* argb, int w, int h);
result encodeBmp(const std::string& path, const uint32_t* argb, int w, int h);

}}  // namespace Osp::Media
