// zim-media-service-skin SKIN RESDIR: the remote's skin read by the framework's
// own loader (so the web page and the phone see the same objects) and told on
// stdout for the media service: one line per image the page may load
// ("image img/3.png image/png <file>"), then "page" and the JSON description
// the page lays itself out from. A program of its own so that the service
// never maps the framework's graphics and display libraries. Exit status 1,
// with the reason on stderr, when the skin cannot be used.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/bEvents.h"
#include "core/bShell.h"
#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "platform/base/String.h"
#include "platform/io/File.h"
#include "platform/io/ResourceRoot.h"
#include "protocol/MediaWords.h"
#include "remote/RemoteSkin.h"
#include "remote/myForm.h"
#include "screen/bScreen.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSkin.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"
#include "util/bJson.h"

using Osp::Base::String;

namespace zimsvc {

namespace {

std::string quoted(const std::string& text) { return bJson::quoted(text); }

std::string colourText(unsigned int colour)
{
    // The top byte is alpha. Zero means nothing is drawn and becomes JSON null; any other alpha is
    // dropped, so 0xFF30C9B5 and 0x8030C9B5 both give "#30c9b5".
    if ((colour >> 24) == 0) return "null";
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"#%06x\"", colour & 0xFFFFFFu);
    return buf;
}

std::string typeOf(const std::string& file)
{
    // Four characters are compared, which is why "jpeg" is matched below without its dot.
    // Lower-casing lets "COVER.PNG" pass as image/png. An empty result means a type the page is
    // not given.
    std::string end = file.size() >= 4 ? file.substr(file.size() - 4) : file;
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (end == ".png") return "image/png";
    if (end == ".gif") return "image/gif";
    if (end == ".bmp") return "image/bmp";
    if (end == ".jpg" || end == "jpeg") return "image/jpeg";
    return "";
}

// Both overloads start with a comma, so the object must already hold a member. This one writes a
// bare number; the other inserts its text as it is, so the caller passes finished JSON: a quoted
// string, an array or null.
std::string field(const char* name, int value) { return std::string(", \"") + name + "\": " + std::to_string(value); }
std::string field(const char* name, const std::string& json) { return std::string(", \"") + name + "\": " + json; }

// The page's share of the phone's vocabulary and constants, one JSON line:
// the words and their arguments, what each button sends, the object ids, the
// touch kinds, text flags and kinds, and the times and sizes the page copies
// the phone's behaviour with. Built from the same headers as the phone.
std::string pageWords()
{
    // The two maps have different keys: `words` goes from the name in MediaWords::NAMES to the
    // word as sent, `arguments` from the word as sent to the type of its argument.
    std::string words, arguments;
    for (const MediaWords::Word& w : MediaWords::WORDS) {
        const std::string name = quoted(std::string(w.text));
        words += std::string(words.empty() ? "" : ", ") + quoted(MediaWords::NAMES[w.id]) + ": " + name;
        // A word with any other kind of argument gets no entry, so a missing key in ARGUMENT means
        // neither number nor integer.
        const char* kind = w.argument == MediaWords::Argument::NUMBER    ? "number"
                           : w.argument == MediaWords::Argument::INTEGER ? "integer"
                                                                         : nullptr;
        if (kind) arguments += std::string(arguments.empty() ? "" : ", ") + name + ": " + quoted(kind);
    }
    std::string commands;
    for (const RemoteSkin::ButtonCommand& c : RemoteSkin::BUTTON_COMMANDS) {
        // The value is the whole command line: word "w" with argument "1" gives "w 1", and an
        // empty argument gives "w" with no trailing space. The argument is dereferenced, so the
        // table must hold "" and not null. The id is quoted because JSON keys are strings.
        std::string text(MediaWords::text(c.word));
        if (*c.argument) text += std::string(" ") + c.argument;
        commands += std::string(commands.empty() ? "" : ", ") + quoted(std::to_string(c.id)) + ": " + quoted(text);
    }
    // The keys are spelled out because constants have no names at run time. An id added to
    // RemoteSkin reaches the page only when it is added here too.
    const struct {
        const char* name;
        int id;
    } ids[] = {{"QUIT", RemoteSkin::ID_QUIT},
               {"HOME", RemoteSkin::ID_HOME},
               {"PLAY", RemoteSkin::ID_PLAY},
               {"PREV", RemoteSkin::ID_PREV},
               {"NEXT", RemoteSkin::ID_NEXT},
               {"REV", RemoteSkin::ID_REV},
               {"FFW", RemoteSkin::ID_FFW},
               {"SHUFFLE", RemoteSkin::ID_SHUFFLE},
               {"REPEAT", RemoteSkin::ID_REPEAT},
               {"POS", RemoteSkin::ID_POS},
               {"VOLUME", RemoteSkin::ID_VOLUME},
               {"TEXT_APP", RemoteSkin::ID_TEXT_APP},
               {"TEXT_TITLE", RemoteSkin::ID_TEXT_TITLE},
               {"TEXT_POS", RemoteSkin::ID_TEXT_POS},
               {"PLAYLIST", RemoteSkin::ID_PLAYLIST}};
    std::string idText;
    for (const auto& i : ids)
        idText += std::string(idText.empty() ? "" : ", ") + quoted(i.name) + ": " + std::to_string(i.id);
    const struct {
        const char* name;
        long long value;
    } constants[] = {
        {"TOUCH_PRESS", TOUCH_PRESS},
        {"TOUCH_RELEASE", TOUCH_RELEASE},
        {"TOUCH_MOVE", TOUCH_MOVE},
        {"TEXT_HCENTER", TEXT_HCENTER},
        {"TEXT_RIGHT", TEXT_RIGHT},
        {"TEXT_VCENTER", TEXT_VCENTER},
        {"TEXT_BOTTOM", TEXT_BOTTOM},
        {"TEXT_LINES", TEXT_LINES},
        {"TEXT_LINE_HCENTER", TEXT_LINE_HCENTER},
        {"TEXT_LINE_RIGHT", TEXT_LINE_RIGHT},
        {"KIND_PLAIN", bScreenText::KIND_PLAIN},
        {"KIND_TITLE", bScreenText::KIND_TITLE},
        {"KIND_THREE_PARTS", bScreenText::KIND_THREE_PARTS},
        {"HOLD_REPEAT_MS", bScreenButton::HOLD_REPEAT_MS},
        {"SLIDER_HOLD_MS", bScreenSlider::HOLD_MS},
        {"SLIDER_REFUSE_MS", bScreenSlider::REFUSE_WINDOW_MS},
        {"ROW_HEIGHT", bScreenList::ROW_HEIGHT},
        {"TICK_MS", myForm::TICK_MS},
        {"SCREEN_FONT_SIZE", myForm::TEXT_FONT_SIZE},
    };
    // Each constant can end in a comma because "WORD" always follows. No line break is added
    // between the parts, since main prints the result as a single line.
    std::string out = "{";
    for (const auto& c : constants) out += quoted(c.name) + ": " + std::to_string(c.value) + ", ";
    return out + "\"WORD\": {" + words + "}, \"ARGUMENT\": {" + arguments + "}, \"COMMANDS\": {" + commands +
           "}, \"ID\": {" + idText + "}}";
}

}  // namespace

// `url` is what the page asks for, `file` the path on this machine that answers it, and `type` the
// content type.
struct Image {
    std::string url, type, file;
};

// After load returns true, m_json and m_images belong together: each image URL in the JSON has its
// entry in m_images. After false only m_error is meaningful. load does not clear the list, so use
// one object per skin.
class SkinDescription {
public:
    bool load(const std::string& skinFile, const std::string& resDir);
    std::string imageUrl(const std::string& devicePath);

    std::string m_json;
    std::vector<Image> m_images;
    std::string m_error;
};

// Returns JSON, either a quoted URL or null, and enters a new image in m_images as a side effect.
// load calls it for every path it writes, so the list holds just the images the description names.
std::string SkinDescription::imageUrl(const std::string& devicePath)
{
    if (devicePath.empty()) return "null";
    const std::string file = Osp::Io::File::GetHostPath(String(devicePath.c_str()));
    // Compared by host path, so objects that share a picture share one URL and one entry.
    for (const Image& i : m_images)
        if (i.file == file) return quoted(i.url);
    const std::string type = typeOf(file);
    // Opened only to see that the file can be read; its contents are not looked at.
    std::ifstream in(file, std::ios::binary);
    // A name the service could not read back from one line is no image.
    if (type.empty() || !in || file.find('\n') != std::string::npos) return "null";
    Image image;
    // The list's size before the push is the number, which keeps URLs unique even for files of the
    // same name in different folders: with three images entered, a new "a.png" becomes img/3.png.
    image.url = "img/" + std::to_string(m_images.size()) + file.substr(file.rfind('.'));
    image.type = type;
    image.file = file;
    m_images.push_back(std::move(image));
    return quoted(m_images.back().url);
}

bool SkinDescription::load(const std::string& skinFile, const std::string& resDir)
{
    // The skin names its images below /Res; the service has no other use for it.
    Osp::Io::setResourceRoot(resDir);

    bScreen screen;
    bScreenSkin skin;
    // The names are registered before the skin is read, so that its objects get the ids that
    // pageWords reports to the page.
    for (const RemoteSkin::Name& n : RemoteSkin::NAMES) skin.addID(String(n.name), n.id);
    if (!skin.load(screen, String(skinFile.c_str()))) {
        m_error = "the skin '" + skinFile + "' is missing or cannot be read";
        return false;
    }
    // A skin that loads but is empty would give the page nothing to show, so it counts as a
    // failure as well.
    if (screen.count() == 0) {
        m_error = "the skin '" + skinFile + "' holds no screen objects";
        return false;
    }

    // This statement finishes before the loop starts, so a usable background is entered first and
    // becomes img/0.
    std::string out = "{\"width\": " + std::to_string(bShell::screenWidth()) +
                      ", \"height\": " + std::to_string(bShell::screenHeight()) +
                      ", \"background\": " + imageUrl(screen.m_background.m_path.ToUtf8()) + ",\n\"objects\": [";
    for (int i = 0; i < screen.count(); ++i) {
        bScreenObject* o = screen.object(i);
        if (!o) continue;
        // The line starts with "id" without a comma, as the field calls need; its closing brace is
        // added after the branches.
        std::string line = "{\"id\": " + std::to_string(o->id()) + field("x", o->x()) + field("y", o->y());
        if (auto* b = dynamic_cast<bScreenButton*>(o)) {
            std::string images;
            // Empty slots are written as null and not left out, so position k in the array stays
            // image k of the button.
            for (int k = 0; k < bScreenButton::IMAGE_COUNT; ++k)
                images += (k ? ", " : "") + imageUrl(b->image(k).m_path.ToUtf8());
            line += field("kind", quoted("button")) + field("longPressId", b->longPressId()) +
                    field("images", "[" + images + "]");
        } else if (auto* s = dynamic_cast<bScreenSlider*>(o)) {
            // C++ leaves open which of these three calls runs first, so the numbers in their URLs
            // follow no fixed order.
            line += field("kind", quoted("slider")) + field("moveX", s->m_moveX) + field("moveY", s->m_moveY) +
                    field("track", imageUrl(s->m_track.m_path.ToUtf8())) +
                    field("fill", imageUrl(s->m_fill.m_path.ToUtf8())) +
                    field("knob", imageUrl(s->m_knob.m_path.ToUtf8()));
        } else if (auto* t = dynamic_cast<bScreenText*>(o)) {
            // A font size of 0 tells the page that the object has no font of its own; lists use
            // the same value.
            line += field("kind", quoted("text")) + field("width", t->width()) + field("height", t->height()) +
                    field("align", t->align()) + field("text", quoted(t->text().ToUtf8())) +
                    field("color", colourText(t->color())) + field("fontSize", t->font() ? t->font()->m_size : 0);
        } else if (auto* l = dynamic_cast<bScreenList*>(o)) {
            line += field("kind", quoted("list")) + field("width", l->width()) + field("height", l->height()) +
                    field("capacity", l->capacity()) + field("fontSize", l->font() ? l->font()->m_size : 0) +
                    field("textColor", colourText(l->m_textColor)) +
                    field("currentTextColor", colourText(l->m_currentTextColor)) +
                    field("bgColor", colourText(l->m_bgColor)) +
                    field("currentBgColor", colourText(l->m_currentBgColor));
        } else {
            continue;  // fields and other objects cannot come from a skin file
        }
        // The separator depends on what was written, not on i: if object 0 is skipped, the first
        // one written still follows '[' without a comma.
        out += (out.back() == '[' ? "\n" : ",\n") + line + "}";
    }
    m_json = out + "\n]}\n";
    return true;
}

}  // namespace zimsvc

// Exit status 2 means wrong usage, 1 a skin that cannot be used or output that failed, 0 success.
// Nothing goes to stdout until load has succeeded, so a refused skin leaves it empty.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zim-media-service-skin SKIN RESDIR\n");
        return 2;
    }
    zimsvc::SkinDescription skin;
    if (!skin.load(argv[1], argv[2])) {
        std::fprintf(stderr, "%s\n", skin.m_error.c_str());
        return 1;
    }
    // The file path comes last because it may contain spaces: the URL and type end at the first
    // two, and the rest of the line is the path. imageUrl has already refused paths with a line
    // break.
    for (const zimsvc::Image& i : skin.m_images)
        std::printf("image %s %s %s\n", i.url.c_str(), i.type.c_str(), i.file.c_str());
    // This has to come before "page", whose JSON spans several lines and runs to the end of the
    // output.
    std::printf("words %s\n", zimsvc::pageWords().c_str());
    std::printf("page\n%s", skin.m_json.c_str());
    // Buffered output may fail only when it is flushed, for example on a full disk, so the flush
    // decides the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
