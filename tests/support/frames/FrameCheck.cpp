/*
 * Checks a painted frame against what a screen dump says should be on it. frameMismatches() reads
 * the skin into a map keyed by kind and position, walks the dump line by line, and hands each
 * object found in both to the checker for its kind. The dump supplies the live state, such as
 * texts, slider value and current row, while the skin supplies sizes, colours and image paths.
 * Texts are compared as sets of inked columns, sliders and buttons by looking for the opaque
 * pixels of their images. The checkers append a message per mismatch to one shared list, so one
 * failure does not hide the next.
 */
#include "tests/support/frames/FrameCheck.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "platform/device/FrameBuffer.h"
#include "platform/media/internal/ImageCodecs.h"
#include "platform/media/internal/PngFile.h"

namespace zimtest {

Frame screenFrame()
{
    Osp::Device::FrameBuffer& fb = Osp::Device::screenBuffer();
    return Frame{fb.width, fb.height, fb.pixels};
}

Frame readPng(const std::string& path)
{
    // An unreadable file gives no bytes and ends as an invalid frame. A failed decode also returns
    // a fresh Frame, so nothing the decoder may have left in f gets out.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Frame f;
    if (bytes.empty() || Osp::Media::decodePng(bytes.data(), bytes.size(), f.pixels, f.width, f.height) != 0)
        return Frame{};
    return f;
}

bool writePng(const std::string& path, const Frame& frame)
{
    // The last argument is the row stride in pixels; it equals the width because Frame stores its
    // rows without padding.
    return frame.valid() && Osp::Media::writePngFile(path, frame.pixels.data(), frame.width, frame.height, frame.width);
}

bool keepArtefact(const std::string& name, const Frame& frame)
{
    const std::filesystem::path dir = std::filesystem::path(ZIM_BINARY_DIR) / "test-artefacts";
    // A folder that cannot be made is not reported here; the write below then fails and returns
    // false.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return writePng((dir / name).string(), frame);
}

size_t differingPixels(const Frame& a, const Frame& b)
{
    // Sizes must agree before the loop, which walks both pixel arrays with one index.
    if (a.width != b.width || a.height != b.height) return std::max(a.pixels.size(), b.pixels.size());
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

namespace {

// --- the screen dump: one object per line ---

struct DumpObject {
    std::string kind;
    std::string line;
};

// Returns everything from the value to the end of the line, not the value alone: for x in "x": 12,
// "y": 5 it gives 12, "y": 5. Callers therefore parse only the start of the result. The key must
// be followed by a colon and exactly one space.
std::string field(const std::string& line, const std::string& key)
{
    const std::string k = "\"" + key + "\": ";
    size_t at = line.find(k);
    return at == std::string::npos ? std::string() : line.substr(at + k.size());
}

// atoi stops at the first character that is no digit, which cuts off the rest of the line that
// field() returns. A missing key reads as 0.
int intField(const std::string& line, const std::string& key)
{
    const std::string v = field(line, key);
    return v.empty() ? 0 : std::atoi(v.c_str());
}

// A JSON string starting at s[pos] == '"'; pos ends after the closing quote.
std::string jsonString(const std::string& s, size_t& pos)
{
    std::string out;
    if (pos >= s.size() || s[pos] != '"') return out;
    for (++pos; pos < s.size() && s[pos] != '"'; ++pos) {
        if (s[pos] != '\\' || pos + 1 >= s.size()) {
            out += s[pos];
            continue;
        }
        // Steps onto the character after the backslash. One without a case of its own, such as a
        // quote or a second backslash, is taken as it stands.
        char e = s[++pos];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'r') out += '\r';
        else if (e == 'u' && pos + 4 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(pos + 1, 4), nullptr, 16));
            pos += 4;
        } else out += e;
    }
    // For a string with no closing quote this ends one past the end of s, so callers must test pos
    // against the size before reading on.
    ++pos;
    return out;
}

std::string stringField(const std::string& line, const std::string& key)
{
    const std::string k = "\"" + key + "\": ";
    size_t at = line.find(k);
    if (at == std::string::npos) return {};
    at += k.size();
    return jsonString(line, at);
}

std::vector<std::string> itemsOf(const std::string& line)
{
    std::vector<std::string> items;
    size_t at = line.find("\"items\": [");
    if (at == std::string::npos) return items;
    // 10 is the length of the text searched for, which puts at on the first item's opening quote,
    // or on the closing bracket of an empty list.
    at += 10;
    while (at < line.size() && line[at] == '"') {
        items.push_back(jsonString(line, at));
        while (at < line.size() && (line[at] == ',' || line[at] == ' ')) ++at;
    }
    return items;
}

// --- the skin file: comma-separated fields, keyed by kind and position ---

std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, ',')) {
        // For an all-blank field both searches find nothing: the first erase then empties it, and
        // the second gets npos + 1, which is 0. Trimming \r as well lets files with Windows line
        // ends parse the same.
        part.erase(0, part.find_first_not_of(" \t"));
        part.erase(part.find_last_not_of(" \t\r") + 1);
        // Empty fields are kept, since the checkers address fields by index.
        f.push_back(part);
    }
    return f;
}

// Reads field i, or gives the fallback when it is absent or empty. Base 0 takes the form from the
// prefix, so 0xFF8800 and 32 both work, while 010 reads as 8. Text that does not begin with a
// number makes stol throw.
long number(const std::vector<std::string>& f, size_t i, long fallback)
{
    if (i >= f.size() || f[i].empty()) return fallback;
    return std::stol(f[i], nullptr, 0);
}

// Where an object of the skin appears in the dump: text and list by their
// corner, buttons and sliders by their centre.
std::string placeKey(const std::string& kind, long x, long y)
{
    return kind + "@" + std::to_string(x) + "," + std::to_string(y);
}

std::map<std::string, std::vector<std::string>> readSkin(const std::string& path)
{
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = splitFields(line);
        // Five fields guarantee both coordinates of a button (indexes 3 and 4) and the name at
        // index 1, which the checkers read without a bounds test.
        if (f.size() < 5) continue;
        const size_t xAt = f[0] == "button" ? 3 : 2;
        // Two objects of the same kind and position share a key, and the later line of the file
        // replaces the earlier.
        out[placeKey(f[0], number(f, xAt, 0), number(f, xAt + 1, 0))] = f;
    }
    return out;
}

// Maps a device path to the resource folder: with resDir "out", "/Res/a/b.png" is read from
// "out/a/b.png". A path without that prefix, the empty one included, gives an invalid frame.
Frame skinImage(const std::string& resDir, const std::string& devicePath)
{
    const std::string prefix = "/Res/";
    if (devicePath.compare(0, prefix.size(), prefix) != 0) return Frame{};
    return readPng(resDir + "/" + devicePath.substr(prefix.size()));
}

// --- the test font: a glyph is a box of the text colour, one column short of its advance ---

struct Line {
    int x;  // the left edge of the first character cell
    std::string text;
};

// Each byte of the text takes a cell half the font size wide: five characters at size 24 are 5 *
// 12 = 60 pixels.
int lineWidth(const std::string& text, int size) { return static_cast<int>(text.size()) * (size / 2); }

// Computes the columns the lines should ink. At size 24 a cell is 12 wide and its box 11, so "AB"
// at x 100 covers 100-110 and 112-122, leaving 111 bare. Spaces and control characters advance
// without inking. The cast to unsigned char keeps bytes from 0x80 up from counting as negative,
// and so as blanks.
std::set<int> glyphColumns(const std::vector<Line>& lines, int size)
{
    const int adv = size / 2;
    const int boxW = adv >= 2 ? adv - 1 : adv;
    std::set<int> cols;
    for (const Line& l : lines)
        for (size_t i = 0; i < l.text.size(); ++i)
            if (static_cast<unsigned char>(l.text[i]) > 0x20)
                for (int c = 0; c < boxW; ++c) cols.insert(l.x + static_cast<int>(i) * adv + c);
    return cols;
}

// A run of adjacent rows with ink; cols is the union over those rows.
struct Band {
    int top, height;
    std::set<int> cols;
};

// Bands of rows inside the area holding the colour, each with its inked columns.
std::vector<Band> inkBands(const Frame& f, int x, int y, int w, int h, uint32_t colour)
{
    std::vector<Band> bands;
    bool open = false;
    // The area is clipped to the frame because Frame::at() does no range check.
    for (int row = std::max(y, 0); row < std::min(y + h, f.height); ++row) {
        std::set<int> cols;
        for (int col = std::max(x, 0); col < std::min(x + w, f.width); ++col)
            if (f.at(col, row) == colour) cols.insert(col);
        // One row without the colour ends the band, so two text lines count as two only if a bare
        // row lies between them.
        if (cols.empty()) {
            open = false;
            continue;
        }
        // Starts with height 0 because the row that opens the band is counted just below, like
        // those that follow.
        if (!open) bands.push_back(Band{row, 0, {}});
        open = true;
        bands.back().height++;
        bands.back().cols.insert(cols.begin(), cols.end());
    }
    return bands;
}

// Shortens a set of columns to runs for the message: 100 to 110 with 112 to 122 becomes "100-110
// 112-122".
std::string describe(const std::set<int>& cols)
{
    if (cols.empty()) return "none";
    std::string s;
    int start = *cols.begin(), prev = start;
    auto flush = [&] {
        if (!s.empty()) s += ' ';
        s += std::to_string(start);
        s += '-';
        s += std::to_string(prev);
    };
    for (int c : cols) {
        if (c > prev + 1) {
            flush();
            start = c;
        }
        prev = c;
    }
    // The loop writes a run only when it meets the next one, so the last is still pending here.
    flush();
    return s;
}

// Compares the inked bands of one colour in an area with the expected lines,
// one entry per band, top to bottom.
void compareText(const Frame& f, const std::string& what, int x, int y, int w, int h, uint32_t colour, int size,
                 const std::vector<std::vector<Line>>& expected, std::vector<std::string>& out)
{
    // Lines of nothing but blanks leave no ink and so no band; dropping them keeps the expected
    // list in step with the bands found.
    std::vector<std::vector<Line>> wanted;
    for (const auto& band : expected)
        if (!glyphColumns(band, size).empty()) wanted.push_back(band);
    const std::vector<Band> got = inkBands(f, x, y, w, h, colour);
    // With different counts there is no telling which band belongs to which line, so only the
    // counts are reported.
    if (got.size() != wanted.size()) {
        out.push_back(what + ": " + std::to_string(got.size()) + " lines painted, " + std::to_string(wanted.size()) +
                      " expected");
        return;
    }
    for (size_t i = 0; i < got.size(); ++i) {
        const std::set<int> cols = glyphColumns(wanted[i], size);
        // A glyph box is as tall as the font size, so the band's height must equal it exactly.
        if (got[i].cols != cols || got[i].height != size) {
            std::string text;
            for (const Line& l : wanted[i]) text += (text.empty() ? "" : "|") + l.text;
            out.push_back(what + " line " + std::to_string(i) + " (\"" + text + "\"): glyph columns " +
                          describe(got[i].cols) + " height " + std::to_string(got[i].height) + ", expected " +
                          describe(cols) + " height " + std::to_string(size));
        }
    }
}

std::vector<std::string> splitLines(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (delimiters.find(c) != std::string::npos) {
            // Empty pieces are dropped, so "a||b" gives two lines, not three.
            if (!cur.empty()) lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Space to leave before something with room pixels to spare: 100 gives 50 when centred, 100 at the
// end, 0 otherwise. Centre wins if both bits are set. For content wider than its box room is
// negative, and the offset moves it left of the edge.
int blockOffset(int flags, int centre, int end, int room)
{
    if (flags & centre) return room / 2;
    if (flags & end) return room;
    return 0;
}

// The lines of a text object as its box layout places them.
std::vector<std::vector<Line>> textLayout(const std::string& line, int bx, int w, int align, int size)
{
    const std::string left = stringField(line, "left"), centre = stringField(line, "centre"),
                      right = stringField(line, "right");
    std::vector<std::vector<Line>> bands;
    if (!left.empty() || !centre.empty() || !right.empty()) {
        const std::vector<std::string> lines = splitLines(centre, "\n|");
        // With at most one centre line the three parts share one row and form a single band. For
        // bx 10, w 300 and size 24, a right part of four characters is 48 wide and starts at 10 +
        // 300 - 48 = 262.
        if (lines.size() <= 1) {
            std::vector<Line> band{{bx, left}, {bx + w - lineWidth(right, size), right}};
            if (!lines.empty()) band.push_back({bx + (w - lineWidth(lines[0], size)) / 2, lines[0]});
            return {band};
        }
        align = 0x01 | 0x20;  // centred block of centred lines
        for (const std::string& l : lines) bands.push_back({{0, l}});
    } else {
        for (const std::string& l : splitLines(stringField(line, "text"), "\n|")) bands.push_back({{0, l}});
    }
    // Lines of a several-line text follow the block's alignment.
    if (align & 0x01) align |= 0x20;
    else if (align & 0x02) align |= 0x40;
    // Bits 0x01 and 0x02 place the block in the box, 0x20 and 0x40 each line within the block,
    // whose width is that of its longest line. With bx 0, w 200, size 24 and align 0x21, "abcd"
    // over "ab" makes a block 48 wide at 76; the lines start at 76 and 76 + 12 = 88.
    int blockW = 0;
    for (const auto& b : bands) blockW = std::max(blockW, lineWidth(b[0].text, size));
    const int dx = blockOffset(align, 0x01, 0x02, w - blockW);
    for (auto& b : bands) b[0].x = bx + dx + blockOffset(align, 0x20, 0x40, blockW - lineWidth(b[0].text, size));
    return bands;
}

// Sets full alpha on a skin colour so that it can equal a frame pixel, which is compared as a
// whole 0xAARRGGBB value.
uint32_t opaque(long colour) { return static_cast<uint32_t>(colour) | 0xFF000000u; }

// Leading columns of the image that show at (x, y): each column's opaque
// pixels are in the frame unchanged, up to the first column that differs.
int shownColumns(const Frame& f, const Frame& img, int x, int y)
{
    int shown = 0;
    for (int c = 0; c < img.width; ++c) {
        bool any = false;
        for (int r = 0; r < img.height; ++r) {
            const uint32_t p = img.at(c, r);
            // Only fully opaque pixels are compared; under a translucent one the frame's colour
            // would also depend on the background.
            if ((p >> 24) != 0xFF) continue;
            const int fx = x + c, fy = y + r;
            if (fx < 0 || fy < 0 || fx >= f.width || fy >= f.height || f.at(fx, fy) != p) return shown;
            any = true;
        }
        // A fully transparent column proves nothing, so it counts only once a later opaque column
        // matches. If columns 0-2 match, 3 is transparent and 4 differs, the result is 3.
        if (any) shown = c + 1;
    }
    return shown;
}

// Whether every opaque pixel of the image is in the frame unchanged.
bool shows(const Frame& f, const Frame& img, int x, int y)
{
    // An image that could not be read counts as not shown.
    if (!img.valid()) return false;
    for (int r = 0; r < img.height; ++r)
        for (int c = 0; c < img.width; ++c) {
            const uint32_t p = img.at(c, r);
            const int fx = x + c, fy = y + r;
            if ((p >> 24) == 0xFF && (fx < 0 || fy < 0 || fx >= f.width || fy >= f.height || f.at(fx, fy) != p))
                return false;
        }
    return true;
}

// The position comes from the dump; the box size, alignment, colour and font size come from skin
// fields 4 to 6, 8 and 9, with white and 24 for a missing colour or size.
void checkText(const Frame& f, const std::string& line, const std::vector<std::string>& skin,
               std::vector<std::string>& out)
{
    const int x = intField(line, "x"), y = intField(line, "y");
    const int w = static_cast<int>(number(skin, 4, 0)), h = static_cast<int>(number(skin, 5, 0));
    const int align = static_cast<int>(number(skin, 6, 0));
    const uint32_t colour = opaque(number(skin, 8, 0xFFFFFF));
    const int size = static_cast<int>(number(skin, 9, 24));
    compareText(f, "text " + skin[1], x, y, w, h, colour, size, textLayout(line, x, w, align, size), out);
}

void checkList(const Frame& f, const std::string& line, const std::vector<std::string>& skin,
               std::vector<std::string>& out)
{
    const int rowHeight = 32;  // the list's fixed row height
    const int x = intField(line, "x"), y = intField(line, "y");
    const int w = static_cast<int>(number(skin, 4, 0)), rows = static_cast<int>(number(skin, 6, 0));
    const int size = static_cast<int>(number(skin, 7, 24));
    const uint32_t text = opaque(number(skin, 8, 0xFFFFFF)), currentText = opaque(number(skin, 9, 0xFFFFFF));
    const uint32_t currentBg = opaque(number(skin, 11, 0));
    const int current = intField(line, "current");
    const std::vector<std::string> items = itemsOf(line);
    for (int i = 0; i < rows; ++i) {
        const int top = y + rowHeight * i;
        const std::string what = "playlist row " + std::to_string(i);
        // A current index beyond the last item marks no row, so all rows must then be plain.
        const bool marked = i == current && i < static_cast<int>(items.size());
        // The marking is sampled at two opposite corners, top left and bottom right; both must
        // have the background colour on the marked row and neither on the others.
        if ((f.at(x, top) == currentBg) != marked || (f.at(x + w - 1, top + rowHeight - 1) == currentBg) != marked)
            out.push_back(what + (marked ? ": not marked" : ": marked, current is " + std::to_string(current)));
        std::vector<std::vector<Line>> band;
        if (i < static_cast<int>(items.size())) band.push_back({{x + 10, items[static_cast<size_t>(i)]}});
        // Neither colour may show where another text belongs, or on a row without an item.
        compareText(f, what, x, top, w, rowHeight, marked ? currentText : text, size, band, out);
        // With equal colours this second search would find the row's own text and report it.
        if (currentText != text)
            compareText(f, what + " (other colour)", x, top, w, rowHeight, marked ? text : currentText, size, {}, out);
    }
}

void checkSlider(const Frame& f, const std::string& line, const std::vector<std::string>& skin,
                 const std::string& resDir, std::vector<std::string>& out)
{
    const Frame fill = skinImage(resDir, skin.size() > 7 ? skin[7] : "");
    // Without a readable fill image there is nothing to compare, so the slider is passed over.
    if (!fill.valid()) return;
    const int cx = intField(line, "x"), cy = intField(line, "y");
    const double value = std::atof(field(line, "value").c_str());
    // The travel in pixels, with value 0.5 at the middle of the fill. For a fill 200 wide and a
    // travel of 180, value 0.75 expects 0.25 * 180 + 100 = 145 columns.
    const long moveX = number(skin, 4, 0);
    // The fill shows from its left end up to the value's place on the travel;
    // the dump rounds the value, so one column either way.
    const int expected = std::clamp(static_cast<int>((value - 0.5) * moveX) + fill.width / 2, 0, fill.width);
    // The dump gives the slider's centre, so half the image's size is taken off to reach its top
    // left corner.
    const int shown = shownColumns(f, fill, cx - fill.width / 2, cy - fill.height / 2);
    if (std::abs(shown - expected) > 1)
        out.push_back("slider " + skin[1] + " fill shows " + std::to_string(shown) + " columns, value " +
                      field(line, "value").substr(0, 6) + " wants " + std::to_string(expected));
}

void checkButton(const Frame& f, const std::string& line, const std::vector<std::string>& skin,
                 const std::string& resDir, std::vector<std::string>& out)
{
    // The look of a disabled button is not checked. field() returns the rest of the line, hence
    // the test for a leading "true" rather than equality.
    if (field(line, "enabled").rfind("true", 0) != 0) return;
    const bool on = field(line, "on").rfind("true", 0) == 0, pressed = field(line, "pressed").rfind("true", 0) == 0;
    // Skin fields 5 to 8 hold the images in the order normal, pressed, on, on and pressed. A
    // button that is on and pressed uses image 3, field 8.
    auto image = [&](int i) { return skinImage(resDir, skin.size() > static_cast<size_t>(5 + i) ? skin[5 + i] : ""); };
    const Frame look = image((pressed ? 1 : 0) + (on ? 2 : 0));
    // The same pressed state with on reversed, the look that must not be showing.
    const Frame other = image((pressed ? 1 : 0) + (on ? 0 : 2));
    if (!look.valid()) return;
    const int x = intField(line, "x") - look.width / 2, y = intField(line, "y") - look.height / 2;
    // Finding the right look is not enough: its opaque pixels may also fit the other image, so
    // that one must be absent. Identical images are exempt, since they cannot be told apart.
    if (!shows(f, look, x, y) || (other.valid() && other.pixels != look.pixels && shows(f, other, x, y)))
        out.push_back("button " + skin[1] + " does not show its " + (on ? "on" : "normal") + " look");
}

}  // namespace

std::vector<std::string> frameMismatches(const Frame& frame, const std::string& dumpJson, const std::string& skinPath,
                                         const std::string& resDir)
{
    std::vector<std::string> out;
    if (!frame.valid()) return {"no frame"};
    const auto skin = readSkin(skinPath);
    std::stringstream lines(dumpJson);
    std::string line;
    int objects = 0;
    while (std::getline(lines, line)) {
        const std::string kind = stringField(line, "kind");
        // Lines that describe no object, such as lone brackets, have no kind.
        if (kind.empty()) continue;
        auto it = skin.find(placeKey(kind, intField(line, "x"), intField(line, "y")));
        // Kind and position must equal a skin entry exactly; an object without one is not checked.
        if (it == skin.end()) continue;
        ++objects;
        if (kind == "text") checkText(frame, line, it->second, out);
        else if (kind == "list") checkList(frame, line, it->second, out);
        else if (kind == "slider") checkSlider(frame, line, it->second, resDir, out);
        else if (kind == "button") checkButton(frame, line, it->second, resDir, out);
    }
    // Without this an empty dump, or one that does not belong to this skin, would give an empty
    // list and pass as a match.
    if (objects == 0) out.push_back("no object of the dump is in the skin");
    return out;
}

}  // namespace zimtest
