#pragma once
// Writes straight-alpha ARGB8888 pixels as an RGBA PNG file. Used by the image
// codec and by the headless display's screenshot.

#include <cstdint>
#include <string>

namespace Osp { namespace Media {

// stridePixels is the row length of argb in pixels (>= width). False on any
// failure (bad arguments, unwritable file, encoder error); a partial file is
// removed.
bool writePngFile(const std::string& path, const uint32_t* argb, int width, int height, int stridePixels);

}}  // namespace Osp::Media
