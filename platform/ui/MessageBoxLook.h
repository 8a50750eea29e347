#pragma once
// How message boxes look: colours and font, read from the application's
// string resources so that the boxes match the skin. Keys (all optional):
//   MSGBOX_SHADE, MSGBOX_PANEL, MSGBOX_BORDER, MSGBOX_TITLE, MSGBOX_TEXT,
//   MSGBOX_BUTTON, MSGBOX_BUTTON_TEXT, MSGBOX_DEFAULT, MSGBOX_DEFAULT_TEXT:
//     colours as 0xAARRGGBB, 0xRRGGBB or #RRGGBB (the last two opaque);
//   MSGBOX_FONT: a font file below the resource folder; MSGBOX_FONT_SIZE: 12 to 48.
// A missing or unreadable value keeps its default.

#include <cstdint>
#include <string>

namespace Osp { namespace App {
class AppResource;
}}  // namespace Osp::App

namespace Osp { namespace Ui { namespace Controls {

struct MessageBoxLook {
    uint32_t shade = 0x99000000u;  // laid over the whole form
    uint32_t panel = 0xFF1E2433u;
    uint32_t border = 0xFF3A4459u;
    uint32_t title = 0xFFFFFFFFu;
    uint32_t text = 0xFFE8ECF2u;
    uint32_t button = 0xFF2A3142u;
    uint32_t buttonText = 0xFFE8ECF2u;
    uint32_t defaultButton = 0xFF2F6DA8u;  // the button of the positive answer
    uint32_t defaultText = 0xFFFFFFFFu;
    std::string fontFile;  // device path; empty: the default face
    int fontSize = 24;

    // The defaults overridden by whatever the resources give (null: defaults).
    static MessageBoxLook from(const App::AppResource* resources);
    // The look of the running application's resources.
    static MessageBoxLook current();
    // "0xAARRGGBB", "0xRRGGBB" or "#RRGGBB"; false for anything else.
    static bool parseColour(const std::string& text, uint32_t& argb);
};

}}}  // namespace Osp::Ui::Controls
