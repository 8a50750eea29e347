// Arbitrary bytes as a skin file: load them into a screen, then touch, poll
// and update it, as the remote control would, and paint it, which takes the
// fuzzed positions, sizes and font sizes down into the painter and the fonts
// (ZIM_SKIN_FUZZ_PAINT=0 in the environment skips the painting).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bEvents.h"
#include "core/bShell.h"
#include "fuzz/FuzzSandbox.h"
#include "graphics/bPainter.h"
#include "graphics/bPixmap.h"
#include "platform/base/String.h"
#include "screen/bScreen.h"
#include "screen/bScreenSkin.h"

using Osp::Base::String;

namespace {

struct Sandbox : zimfuzz::Sandbox {
    String skinPath;
    bPainter* painter = nullptr;  // only when painting

    Sandbox()
    {
        skinPath = String::FromUtf8(dir + "/skin.txt");
        // Nearly every input is a broken skin: its warnings would bury stderr.
        bShell::setWarnHandler([](const String&) {});
        // A few small images the corpus names as /res/a.png, /res/b.png, /res/c.png.
        const struct {
            const char* name;
            int w, h;
            uint32_t colour;
        } images[] = {
            {"/a.png", 40, 40, 0xFFFF0000u},
            {"/b.png", 20, 10, 0x80FFFFFFu},
            {"/c.png", 1, 1, 0x00000000u},
        };
        for (const auto& im : images) {
            bPixmap pm(im.w, im.h);
            pm.fill(im.colour);
            pm.save(String::FromUtf8(dir + im.name));
        }
        const char* paint = std::getenv("ZIM_SKIN_FUZZ_PAINT");
        if (!paint || std::string(paint) != "0") painter = new bPainter(nullptr, 480, 800);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sandbox& box = zimfuzz::once<Sandbox>();
    std::string path = box.dir + "/skin.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    bScreenSkin skin;
    skin.addID(String(u"play"), 10);
    skin.addID(String(u"next"), 12);
    skin.addID(String(u"ffw"), 14);
    skin.addID(String(u"volume"), 21);
    skin.addID(String(u"text_title"), 101);
    skin.addID(String(u"playlist"), 200);

    bScreen screen;
    skin.load(screen, box.skinPath);

    // A press, a drag across the screen with hold polls, and a release.
    screen.touch(240, 400, TOUCH_PRESS);
    for (int i = 0; i < 6; ++i) {
        box.clock.advance(120);
        screen.touch(40 + 80 * i, 100 + 120 * i, TOUCH_MOVE);
        screen.touchHold();
    }
    screen.touch(240, 690, TOUCH_RELEASE);
    screen.update();
    screen.free(true);
    if (box.painter) screen.paint(*box.painter, 0, 0, 480, 800, true);
    return 0;
}
