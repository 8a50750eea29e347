/*
 * Decodes the first frame of a GIF held in memory into ARGB words, and writes ARGB pixels out as a
 * single-frame GIF, both through giflib. Decoding feeds giflib from a memory reader and walks the
 * record stream up to the first image, which is painted through its palette onto a canvas the size
 * of the logical screen. Encoding makes two passes over the pixels: the first settles the palette,
 * the second turns pixels into indexes. Both passes must classify a pixel alike, with index 0 kept
 * for transparency throughout.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/media/internal/ImageCodecs.h"

namespace Osp { namespace Media {

using namespace Osp::Base;

namespace {

// Works as giflib's input callback: the pointer given to DGifOpen comes back as UserData. A count
// shorter than asked for tells giflib that the input has run out.
int readFromMemory(GifFileType* gif, GifByteType* out, int length)
{
    if (length <= 0) return 0;
    return static_cast<int>(static_cast<MemoryReader*>(gif->UserData)->read(out, static_cast<size_t>(length)));
}

// Closes the decoder on every return path. The colour maps and the image descriptor belong to the
// GifFileType, so they must not be used after this runs.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser()
    {
        if (gif) {
            int err = 0;
            DGifCloseFile(gif, &err);
        }
    }
};

// A 12-bit code stands for at most 4096 pixels: no GIF packs more than this
// many pixels into one byte of image data.
constexpr long long MAX_LZW_PIXELS_PER_BYTE = 2731;

// Reads the first frame onto a transparent canvas of the logical screen size.
result readFirstFrame(GifFileType* gif, const MemoryReader& reader, std::vector<uint32_t>& pixels, int& w, int& h)
{
    const int sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0 || sh <= 0) return E_DECODING_FAILED;
    if (!imageSizeAllowed(sw, sh)) return E_IMAGE_TOO_LARGE;
    // The transparent index arrives in a graphics control extension ahead of the image, so it is
    // remembered across loop turns. A later such block replaces an earlier one.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return E_DECODING_FAILED;
        if (type == TERMINATE_RECORD_TYPE) return E_DECODING_FAILED;  // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return E_DECODING_FAILED;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // An extension is a chain of sub-blocks ended by a null block. The whole chain has to
            // be consumed, even for extensions of no interest, or the next record type would be
            // read from the middle of it.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return E_DECODING_FAILED;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) return E_DECODING_FAILED;
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0) return E_DECODING_FAILED;
        if (!imageSizeAllowed(d.Width, d.Height)) return E_IMAGE_TOO_LARGE;
        // With 100 bytes left, at most 273,100 pixels are possible, so a 600 x 500 frame (300,000)
        // is refused here, before the canvas is allocated.
        if (static_cast<long long>(d.Width) * d.Height >
            static_cast<long long>(reader.left()) * MAX_LZW_PIXELS_PER_BYTE)
            return E_DECODING_FAILED;  // the data left cannot hold the frame
        // A frame's own palette takes precedence over the global one. With neither, the indexes
        // have no colours and decoding fails.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || !map->Colors) return E_DECODING_FAILED;

        pixels.assign(static_cast<size_t>(sw) * static_cast<size_t>(sh), 0u);
        std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
        // Interlaced frames arrive in four passes of rows.
        static const int START[4] = {0, 4, 2, 1};
        static const int STEP[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        // For an interlaced frame 10 rows high the passes deliver rows 0 and 8, then 4, then 2 and
        // 6, then 1, 3, 5, 7 and 9. Together they cover each row once.
        for (int pass = 0; pass < passes; ++pass) {
            int start = d.Interlace ? START[pass] : 0;
            int step = d.Interlace ? STEP[pass] : 1;
            for (int row = start; row < d.Height; row += step) {
                // The line is read before the bounds check because the compressed data is
                // sequential: a row outside the canvas still has to be decoded to reach the next
                // one.
                if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return E_DECODING_FAILED;
                int y = d.Top + row;
                if (y < 0 || y >= sh) continue;
                uint32_t* out = pixels.data() + static_cast<size_t>(y) * sw;
                for (int col = 0; col < d.Width; ++col) {
                    int x = d.Left + col;
                    int idx = line[static_cast<size_t>(col)];
                    // Skipped pixels keep the canvas value 0, fully transparent. This clips frames
                    // that reach past the screen and keeps an index beyond the palette from
                    // reading outside the map.
                    if (x < 0 || x >= sw || idx == transparent || idx >= map->ColorCount) continue;
                    const GifColorType& c = map->Colors[idx];
                    out[x] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
                }
            }
        }
        w = sw;
        h = sh;
        return E_SUCCESS;
    }
}

// GIF colour tables have a power-of-two size, so the count is rounded up: 5 colours give 8, 253
// give 256. Callers pass at most 256.
int paletteSizeFor(int colours)
{
    int n = 2;
    while (n < colours) n <<= 1;
    return n;
}

}  // namespace

result decodeGif(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& w, int& h)
{
    if (!data || size < 6 || std::memcmp(data, "GIF", 3) != 0) return E_DECODING_FAILED;
    MemoryReader reader{data, size, 0};
    int err = 0;
    // The reader is declared before the closer, so it is destroyed after it and outlives the
    // giflib handle that points to it.
    GifCloser closer{DGifOpen(&reader, readFromMemory, &err)};
    if (!closer.gif) return E_DECODING_FAILED;
    int width = 0, height = 0;
    result r = readFirstFrame(closer.gif, reader, pixels, width, height);
    if (IsFailed(r)) {
        pixels.clear();
        return r;
    }
    w = width;
    h = height;
    return E_SUCCESS;
}

// Pixels with alpha below 128 become the transparent index 0. With at most 255
// other colours the palette is exact; beyond that a fixed 6x7x6 cube is used.
result encodeGif(const std::string& path, const uint32_t* argb, int w, int h)
{
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<GifColorType> colours(1, GifColorType{0, 0, 0});
    std::unordered_map<uint32_t, uint8_t> index;
    bool exact = true;
    // Gathers distinct opaque colours, numbered from 1 in order of appearance. A 256th one finds
    // the table full, with index 0 reserved, and ends the scan.
    for (size_t i = 0; i < count && exact; ++i) {
        if ((argb[i] >> 24) < 128) continue;
        uint32_t rgb = argb[i] & 0x00FFFFFFu;
        if (index.count(rgb)) continue;
        if (colours.size() == 256) {
            exact = false;
            break;
        }
        index.emplace(rgb, static_cast<uint8_t>(colours.size()));
        colours.push_back(GifColorType{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    }
    if (!exact) {
        // The cube replaces the partly filled exact palette: 1 + 6 * 7 * 6 = 253 entries, with
        // blue varying fastest. The index formula in the pixel loop depends on this order.
        colours.assign(1, GifColorType{0, 0, 0});
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    colours.push_back(GifColorType{uint8_t(r * 51), uint8_t(g * 255 / 6), uint8_t(b * 51)});
    }
    const int mapSize = paletteSizeFor(static_cast<int>(colours.size()));
    colours.resize(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
    if (!map) return E_OUT_OF_MEMORY;

    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    if (!gif) {
        GifFreeMapObject(map);
        return E_IO;
    }
    // Selects GIF89a, the version that defines the graphics control extension carrying the
    // transparent index.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, 0};
    GifByteType ext[4];
    size_t extLen = EGifGCBToExtension(&gcb, ext);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLen), ext) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = 0; ok && y < h; ++y) {
        const uint32_t* src = argb + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            uint32_t p = src[x];
            if ((p >> 24) < 128) {
                line[static_cast<size_t>(x)] = 0;
            } else if (exact) {
                // The lookup finds an entry for each opaque pixel, since exact stays true only
                // when the first pass has seen them all.
                line[static_cast<size_t>(x)] = index[p & 0x00FFFFFFu];
            } else {
                // Each channel is scaled to its number of levels. For 0xFF8040FF that gives r = 3,
                // g = 1, b = 5 and index 1 + (3 * 7 + 1) * 6 + 5 = 138, whose palette colour is
                // (153, 42, 255).
                int r = ((p >> 16) & 0xFF) * 6 / 256, g = ((p >> 8) & 0xFF) * 7 / 256, b = (p & 0xFF) * 6 / 256;
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>(1 + (r * 7 + g) * 6 + b);
            }
        }
        ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    // Closing writes the trailer, so its failure counts as a failed encode. It runs even after an
    // earlier error, to release the handle before the partial file is removed.
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    if (!ok) {
        std::remove(path.c_str());
        return E_ENCODING_FAILED;
    }
    return E_SUCCESS;
}

}}  // namespace Osp::Media
