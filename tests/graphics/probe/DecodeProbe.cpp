// Decodes one image file the way pixmaps load them and prints the outcome and
// this process's peak resident memory: "<result> <width> <height> <peak kB>".
// A fresh process, so the peak is the decode's own. With --draw the image is
// then drawn on a screen-sized canvas as a skin's background is (whole, then
// two other parts of it), so the peak also holds what drawing it keeps.

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/Result.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/media/Image.h"

namespace {

long peakResidentKb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) std::sscanf(line + 6, "%ld", &kb);
    std::fclose(f);
    return kb;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool draw = argc == 3 && std::strcmp(argv[2], "--draw") == 0;
    if (argc != 2 && !draw) {
        std::fprintf(stderr, "usage: %s IMAGE [--draw]\n", argv[0]);
        return 2;
    }
    Osp::Media::Image codec;
    codec.Construct();
    std::unique_ptr<Osp::Graphics::Bitmap> bitmap(
        codec.DecodeN(Osp::Base::String::FromUtf8(argv[1]), Osp::Media::BITMAP_PIXEL_FORMAT_ARGB8888));
    long result = static_cast<long>(Osp::Base::GetLastResult());
    if (bitmap && draw) {
        using namespace Osp::Graphics;
        Canvas canvas;
        result = static_cast<long>(canvas.Construct(Rectangle(0, 0, 480, 800)));
        for (const Point& at : {Point(0, 0), Point(-3000, -900), Point(-7900, -1500)})
            if (result == 0) result = static_cast<long>(canvas.DrawBitmap(at, *bitmap));
    }
    std::printf("%ld %d %d %ld\n", result, bitmap ? bitmap->GetWidth() : 0, bitmap ? bitmap->GetHeight() : 0,
                peakResidentKb());
    return 0;
}
