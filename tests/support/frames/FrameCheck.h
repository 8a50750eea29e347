#pragma once
// Reading the painted screen as the user sees it: the platform's frame
// buffer or a PNG of it, compared region by region with the screen dump and
// the skin file. Texts are expected in the fixed-metrics test font, whose
// glyphs are boxes of the text colour, so each line is a known row of boxes.

#include <cstdint>
#include <string>
#include <vector>

namespace zimtest {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row
    bool valid() const { return width > 0 && height > 0; }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A copy of the platform's frame buffer now.
Frame screenFrame();
// A PNG file as 0xAARRGGBB pixels (straight alpha); invalid when unreadable.
Frame readPng(const std::string& path);
bool writePng(const std::string& path, const Frame& frame);
// Keeps a picture for a person to look at: the build folder's
// test-artefacts/<name> (made when missing), wherever the test runs from.
bool keepArtefact(const std::string& name, const Frame& frame);
// Pixels that differ; every pixel when the sizes differ.
size_t differingPixels(const Frame& a, const Frame& b);

// What does not match between the frame and the dump of the screen painted
// into it, object by object: the texts (each line's glyph boxes), the
// marked playlist row and every row's text, the slider fills and the button
// looks (normal or on). The skin file gives the colours, sizes and images;
// images are read from resDir ("/Res/..." in the skin). Empty when all match.
std::vector<std::string> frameMismatches(const Frame& frame, const std::string& dumpJson, const std::string& skinPath,
                                         const std::string& resDir);

}  // namespace zimtest
