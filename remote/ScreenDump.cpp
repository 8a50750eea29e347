/*
 * Builds the JSON text by hand, one screen object a line, and writes it to a file. describeScreen
 * walks the screen's slots and leaves each object to describeObject, which finds its kind by
 * casts. writeScreenDump returns false when the file cannot be opened or written.
 */
#include "remote/ScreenDump.h"

#include <cstdio>

#include "platform/base/String.h"
#include "platform/io/File.h"
#include "screen/bScreen.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenField.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"
#include "util/bJson.h"

using Osp::Base::String;

namespace {

std::string quoted(const String& text) { return bJson::quoted(text.ToUtf8()); }

const char* boolText(bool b) { return b ? "true" : "false"; }

std::string describeObject(bScreenObject& o)
{
    char head[160];
    // Leaves the JSON object open: each branch below adds its own fields and the closing brace.
    // The kind goes in unescaped, so it must be a plain word.
    auto common = [&](const char* kind) {
        std::snprintf(head, sizeof head, "{\"kind\": \"%s\", \"id\": %d, \"x\": %d, \"y\": %d, \"enabled\": %s", kind,
                      o.id(), o.x(), o.y(), boolText(o.isEnabled()));
        return std::string(head);
    };
    // The first cast that fits names the kind, so a class derived from another one here must be
    // tested before its base.
    if (auto* b = dynamic_cast<bScreenButton*>(&o)) {
        return common("button") + ", \"on\": " + boolText(b->isOn()) + ", \"pressed\": " + boolText(b->isPressed()) +
               "}";
    }
    if (auto* s = dynamic_cast<bScreenSlider*>(&o)) {
        char v[64];
        std::snprintf(v, sizeof v, ", \"value\": %.4f, \"knob\": %s}", static_cast<double>(s->value()),
                      boolText(s->isKnobMode()));
        return common("slider") + v;
    }
    if (auto* t = dynamic_cast<bScreenText*>(&o)) {
        return common("text") + ", \"text\": " + quoted(t->text()) + ", \"left\": " + quoted(t->left()) +
               ", \"centre\": " + quoted(t->centre()) + ", \"right\": " + quoted(t->right()) + "}";
    }
    if (auto* l = dynamic_cast<bScreenList*>(&o)) {
        std::string items;
        for (int i = 0; i < l->count(); ++i) items += (i ? ", " : "") + quoted(l->item(i));
        return common("list") + ", \"current\": " + std::to_string(l->current()) + ", \"items\": [" + items + "]}";
    }
    if (dynamic_cast<bScreenField*>(&o)) return common("field") + "}";
    return common("object") + "}";
}

}  // namespace

std::string describeScreen(const bScreen& screen)
{
    std::string out = "{\"objects\": [\n";
    for (int i = 0; i < screen.count(); ++i) {
        bScreenObject* o = screen.object(i);
        if (!o) continue;
        // A comma chosen by index would come first in the array when slot 0 is null. The last
        // character tells instead: a newline after the opening, a brace after an object.
        if (out.back() != '\n') out += ",\n";
        out += "  " + describeObject(*o);
    }
    return out + "\n]}\n";
}

bool writeScreenDump(const bScreen& screen, const String& path)
{
    Osp::Io::File file;
    if (Osp::Base::IsFailed(file.Construct(path, "w"))) return false;
    const std::string text = describeScreen(screen);
    return !Osp::Base::IsFailed(file.Write(text.data(), static_cast<int>(text.size())));
}
