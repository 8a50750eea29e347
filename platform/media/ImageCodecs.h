#pragma once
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

bool imageSizeAllowed(long long width, long long height);

result decodePng(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h);
result decodeJpeg(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h);
result decodeGif(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h);
result decodeBmp(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h);

result encodeJpeg(const std::string& path, const uint32_t* argb, int w, int h);
result encodeGif(const std::string& path, const uint32_t* argb, int w, int h);
result encodeBmp(const std::string& path, const uint32_t* argb, int w, int h);

}}  // namespace Osp::Media
