/*
 * Keeps a screen's objects in paint order and draws them over a background, repainting just the
 * places that differ from the last paint where it can. The builder methods create an object, fill
 * it and pass it to add; from then on the screen owns it, and clear deletes it. update tells
 * whether a paint is due, and paint then either compares the recorded drawing calls with the
 * present ones or draws everything. Those records must match what is on the canvas, so changes to
 * the screen as a whole set repaintAll. Touches go to the objects, and the highest answer wins.
 */
#include "screen/bScreen.h"

#include <algorithm>
#include <iterator>

#include "core/bShell.h"
#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenField.h"
#include "screen/bScreenObject.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"

using Osp::Base::String;
using Osp::Graphics::DirtyRegion;
using Osp::Graphics::InkRecord;
using Osp::Graphics::Rectangle;

namespace {

// What a call covered at only one of two places.
void addDifference(DirtyRegion& region, const Rectangle& a, const Rectangle& b)
{
    if (a == b) return;
    const Rectangle i = Osp::Graphics::intersectRects(a, b);
    if (Osp::Graphics::isEmptyRect(i)) {
        region.add(a);
        region.add(b);
        return;
    }
    // The rest of each rectangle around the shared part i is cut into four strips, some of zero
    // size. With a = (0,0,10,10) and b = (4,0,10,10), i is (4,0,6,10): a leaves a left strip at x
    // 0, 4 wide, and b a right strip at x 10, 4 wide. The shared 6 columns need no repaint.
    for (const Rectangle& r : {a, b}) {
        region.add(Rectangle(r.x, r.y, r.width, i.y - r.y));                                   // above
        region.add(Rectangle(r.x, i.y + i.height, r.width, r.y + r.height - i.y - i.height));  // below
        region.add(Rectangle(r.x, i.y, i.x - r.x, i.height));                                  // left
        region.add(Rectangle(i.x + i.width, i.y, r.x + r.width - i.x - i.width, i.height));    // right
    }
}

// Where an object's pixels may differ between two paints: call by call, the
// same pixels only where one of the two reached; otherwise both places.
void addChanges(DirtyRegion& region, const std::vector<InkRecord>& before, const std::vector<InkRecord>& now)
{
    // Calls are paired by their index, so with differing counts no pair can be relied on and both
    // sets of places are added whole.
    if (before.size() != now.size()) {
        for (const InkRecord& r : before) region.add(r.rect);
        for (const InkRecord& r : now) region.add(r.rect);
        return;
    }
    for (size_t k = 0; k < now.size(); ++k) {
        if (before[k].samePixels(now[k])) {
            addDifference(region, before[k].rect, now[k].rect);
        } else {
            region.add(before[k].rect);
            region.add(now[k].rect);
        }
    }
}

}  // namespace

// An end time of now means the overlay starts out closed, since it counts as up only while the
// tick count is below m_overlayEnd.
bScreen::bScreen() : m_overlayEnd(bShell::tickCount(0)) {}

bScreen::~bScreen() { clear(); }

void bScreen::init(const String& backgroundPath, bool lazy)
{
    // An empty path keeps the background that is already there.
    if (backgroundPath.IsEmpty()) return;
    m_background.load(backgroundPath, String(), lazy);
    m_paint.repaintAll = true;
}

void bScreen::done() {}

// The objects stay in their slots and decide themselves what to release; the background goes only
// when all is set.
void bScreen::free(bool all)
{
    for (int i = 0; i < m_count; ++i)
        if (m_objects[i]) m_objects[i]->free(all);
    if (all) m_background.free();
}

// Pointers got earlier from the builders or getObj dangle after this. The background, the overlay
// image and the colour stay, so the screen can be filled again without another init.
void bScreen::clear()
{
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        delete m_objects[i];
        m_objects[i] = nullptr;
    }
    m_count = 0;
    delete m_font;
    m_font = nullptr;
    delete m_smallFont;
    m_smallFont = nullptr;
    m_paint.repaintAll = true;
}

// Compares every slot up to MAX_OBJECTS, used or not, so leftovers in unused slots count as a
// difference too.
bool bScreen::PaintRecords::operator==(const PaintRecords& other) const
{
    const auto sameInk = [](const InkRecord& a, const InkRecord& b) {
        return a.rect == b.rect && a.key == b.key && a.version == b.version && a.offsetX == b.offsetX &&
               a.offsetY == b.offsetY;
    };
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        if (!(inks[i] == other.inks[i]) || !(paintStates[i] == other.paintStates[i]) ||
            !(endStates[i] == other.endStates[i]) || drawn[i].size() != other.drawn[i].size())
            return false;
        for (size_t k = 0; k < drawn[i].size(); ++k)
            if (!sameInk(drawn[i][k], other.drawn[i][k])) return false;
    }
    if (repainted.count() != other.repainted.count()) return false;
    for (int k = 0; k < repainted.count(); ++k)
        if (!(repainted[k] == other.repainted[k])) return false;
    return repaintAll == other.repaintAll && paintX == other.paintX && paintY == other.paintY &&
           paintCanvas == other.paintCanvas;
}

bool bScreen::RepaintSnapshot::operator==(const RepaintSnapshot& other) const
{
    return m_records == other.m_records && m_count == other.m_count &&
           std::equal(std::begin(m_lookChanged), std::end(m_lookChanged), std::begin(other.m_lookChanged));
}

// Copies what paint bases its choice on: the records, the object count and each object's change
// mark. Handing the copy to restoreRepaint makes the next paint decide as if the paints in between
// had not been recorded.
bScreen::RepaintSnapshot bScreen::repaintSnapshot() const
{
    RepaintSnapshot s;
    s.m_records = m_paint;
    s.m_count = m_count;
    for (int i = 0; i < m_count; ++i) s.m_lookChanged[i] = m_objects[i] && m_objects[i]->m_lookChanged;
    return s;
}

void bScreen::restoreRepaint(const RepaintSnapshot& snapshot)
{
    m_paint = snapshot.m_records;
    // Objects added or removed since say nothing about the records: paint whole.
    if (snapshot.m_count != m_count) m_paint.repaintAll = true;
    // Marks are matched by slot, not by object, and the smaller count keeps the loop within both
    // sets.
    for (int i = 0; i < std::min(m_count, snapshot.m_count); ++i)
        if (m_objects[i]) m_objects[i]->m_lookChanged = snapshot.m_lookChanged[i];
}

// Reading the answer uses it up: m_invalid is cleared here, so the caller must act on a true
// result. The loop goes on after the first change so that validate runs on every object.
bool bScreen::update()
{
    bool changed = m_invalid;
    m_invalid = false;
    for (int i = 0; i < m_count; ++i)
        if (m_objects[i] && m_objects[i]->validate()) changed = true;
    return changed;
}

// Without a font or with colour 0 the painter keeps what it has. The second font is set even when
// it is null, so one from elsewhere does not linger.
void bScreen::applyStyle(bPainter& painter)
{
    if (m_font) painter.setFont(*m_font);
    painter.setFont2(m_smallFont);
    if (m_color != 0) painter.setColor(m_color);
}

void bScreen::paint(bPainter& painter, int x, int y, int width, int height, bool withOverlay)
{
    // paintChanges must stand last: it does the partial repaint itself, and must not run when an
    // earlier condition already demands a whole one. Its false answer means that nothing was drawn
    // and the whole paint has to follow.
    const bool whole = m_paint.repaintAll || withOverlay || x != m_paint.paintX || y != m_paint.paintY ||
                       painter.m_canvas != m_paint.paintCanvas || !paintChanges(painter, x, y);
    if (whole) paintWhole(painter, x, y, width, height, withOverlay);
    m_paint.repaintAll = false;
    m_paint.paintX = x;
    m_paint.paintY = y;
    m_paint.paintCanvas = painter.m_canvas;
}

void bScreen::paintWhole(bPainter& painter, int x, int y, int width, int height, bool withOverlay)
{
    if (m_background.valid()) painter.drawPixmap(x, y, m_background.ptr(), true);
    applyStyle(painter);
    for (int i = 0; i < m_count; ++i) {
        bScreenObject* o = m_objects[i];
        if (!o || o->isOverlay()) continue;
        // Emptied before recording, so that no call from an earlier paint stays in the list and
        // upsets the pairing in addChanges.
        m_paint.drawn[i].clear();
        paintNoted(i, painter, x, y);
    }
    if (withOverlay) paintOverlay(painter, x, y, width, height);
    m_paint.repainted.clear();
    m_paint.repainted.add(Rectangle(0, 0, painter.m_width, painter.m_height));
}

// Paints one object and records its calls, its ink and the painter state before and after it. The
// first takeInk discards what earlier drawing left, so the second covers this object alone. It
// serves measuring as well as real painting, and clears the change mark in both cases.
void bScreen::paintNoted(int slot, bPainter& painter, int x, int y)
{
    bScreenObject* o = m_objects[slot];
    m_paint.paintStates[slot] = painter.state();
    painter.takeInk();
    painter.recordInk(&m_paint.drawn[slot]);
    o->paint(painter, x, y);
    painter.recordInk(nullptr);
    m_paint.inks[slot] = painter.takeInk();
    m_paint.endStates[slot] = painter.state();
    o->m_lookChanged = false;
}

// Where the background leaves something uncovered, pixels outside the repaint
// would keep older drawing that a whole repaint paints over again.
bool bScreen::backgroundCovers(const bPainter& painter, int x, int y)
{
    if (!m_background.valid()) return false;
    // Summed wide, so a far-off position cannot overflow. A 480 pixel background at x = -10 ends
    // at 470 and does not cover a painter 480 wide.
    const long long right = static_cast<long long>(x) + m_background.width();
    const long long bottom = static_cast<long long>(y) + m_background.height();
    return x <= 0 && y <= 0 && right >= painter.m_width && bottom >= painter.m_height;
}

// Works in two passes over the same objects: the first measures and gathers the changed region,
// the second draws inside it. False is returned only before the first pass, while records and
// canvas are untouched; true means the canvas is up to date, even if nothing had to be drawn.
bool bScreen::paintChanges(bPainter& painter, int x, int y)
{
    if (!painter.m_canvas || painter.contentLost() || !backgroundCovers(painter, x, y)) return false;
    const bPainter::Saved start = painter.save();
    if (!start.canvasFont) return false;  // the measuring below would leave a font behind

    // First find what changed, in paint order. An object that did not say it
    // changed and starts from the painter state it started from last time
    // lands where it did and passes on what it did: it is not even measured.
    // The others are measured as painted now; a changed one is repainted
    // where it was and where it is.
    Rectangle inks[MAX_OBJECTS];
    bPainter::State states[MAX_OBJECTS];
    // Filled in the first pass and read in the second. Entries of empty slots and overlay objects
    // stay unset, which is harmless because both loops skip the same ones.
    bPainter::State ends[MAX_OBJECTS];
    DirtyRegion region;
    painter.setMeasureOnly(true);
    applyStyle(painter);
    for (int i = 0; i < m_count; ++i) {
        bScreenObject* o = m_objects[i];
        if (!o || o->isOverlay()) continue;
        states[i] = painter.state();
        const bool same = !o->m_lookChanged && states[i] == m_paint.paintStates[i];
        // Applying the old end state hands on the font and colour the object would have set, so
        // the objects after it start correctly. If the painter cannot take that state, the object
        // is measured after all.
        if (same && painter.apply(m_paint.endStates[i])) {
            inks[i] = m_paint.inks[i];
            ends[i] = m_paint.endStates[i];
            continue;
        }
        // The swap keeps the previous calls for the comparison without copying them, and must come
        // before paintNoted overwrites the slot.
        m_measured.swap(m_paint.drawn[i]);
        m_paint.drawn[i].clear();
        paintNoted(i, painter, x, y);
        addChanges(region, m_measured, m_paint.drawn[i]);
        inks[i] = m_paint.inks[i];
        ends[i] = m_paint.endStates[i];
    }
    // The final state is kept for the exits below, then the painter goes back to its starting
    // state so that the drawing pass repeats the same sequence.
    const bPainter::Saved end = painter.save();
    painter.setMeasureOnly(false);
    painter.restore(start);
    region.clipTo(Rectangle(0, 0, painter.m_width, painter.m_height));
    m_paint.repainted = region;
    if (region.empty()) {
        painter.restore(end);
        return true;
    }

    // Then the background and every object that reaches the region, clipped to
    // it. The others are skipped, or measured only where they pass another
    // font or colour on to the objects after them.
    painter.clipTo(region);
    painter.drawPixmap(x, y, m_background.ptr(), true);
    applyStyle(painter);
    for (int i = 0; i < m_count; ++i) {
        bScreenObject* o = m_objects[i];
        if (!o || o->isOverlay()) continue;
        // Unchanged objects are drawn too if they reach the region, because the background has
        // just been painted over their part of it.
        const bool reaches = region.intersects(inks[i]);
        if (!reaches && painter.apply(ends[i])) continue;
        painter.setMeasureOnly(!reaches);
        o->paint(painter, x, y);
    }
    painter.setMeasureOnly(false);
    // Drops the ink of this clipped pass; the records from the measuring pass are the ones that
    // stay valid.
    painter.takeInk();
    painter.unclip();
    painter.restore(end);  // as a whole repaint would leave it
    return true;
}

// Returns the highest answer of all objects, or -1 if none gives more: answers -1, 5 and 3 give 5.
// The position is stored even when the overlay takes the touch, since touchHold uses it.
int bScreen::touch(int x, int y, int kind)
{
    if (kind == TOUCH_PRESS) m_touchDown = true;
    else if (kind == TOUCH_RELEASE) m_touchDown = false;
    m_lastX = x;
    m_lastY = y;

    // While the overlay is up it takes every touch; lifting the finger closes it.
    if (m_overlayImage.valid() && bShell::tickCount(0) < m_overlayEnd) {
        if (kind == TOUCH_RELEASE) {
            // Setting the end to now makes the time test fail from here on, and invalidate brings
            // the whole repaint that removes the overlay's pixels.
            m_overlayEnd = bShell::tickCount(0);
            invalidate();
        }
        return 0;
    }

    int result = -1;
    for (int i = 0; i < m_count; ++i) {
        if (!m_objects[i]) continue;
        int answer = m_objects[i]->touch(x, y, kind);
        if (answer > result) result = answer;
    }
    return result;
}

// Repeats the last position as a move while the finger is down, so objects can react to a finger
// that stays still. Returns -1 when no finger is down.
int bScreen::touchHold()
{
    if (!m_touchDown) return -1;
    int result = -1;
    for (int i = 0; i < m_count; ++i) {
        if (!m_objects[i]) continue;
        int answer = m_objects[i]->touch(m_lastX, m_lastY, TOUCH_MOVE);
        if (answer > result) result = answer;
    }
    return result;
}

// Overlay objects are drawn only here, after the others and without records, which is why paint
// never goes the partial way when the overlay is asked for.
void bScreen::paintOverlay(bPainter& painter, int x, int y, int, int)
{
    if (bShell::tickCount(0) >= m_overlayEnd) return;
    applyStyle(painter);
    if (m_overlayImage.valid()) painter.drawPixmap(x, y, m_overlayImage.ptr(), true);
    for (int i = 0; i < m_count; ++i)
        if (m_objects[i] && m_objects[i]->isOverlay()) m_objects[i]->paint(painter, x, y);
}

// Both flags are needed: m_invalid makes update report a change, and repaintAll makes the
// following paint skip the comparison.
void bScreen::invalidate()
{
    m_invalid = true;
    m_paint.repaintAll = true;
}

// Replaces colour and fonts together. A size of 0 or less leaves the screen without fonts of its
// own.
void bScreen::setStyle(int colour, const String& fontFile, int fontSize, bool bold, bool italic)
{
    m_color = static_cast<unsigned int>(colour);
    delete m_font;
    m_font = nullptr;
    delete m_smallFont;
    m_smallFont = nullptr;
    m_paint.repaintAll = true;
    if (fontSize <= 0) return;
    m_font = new bFont(fontFile, fontSize, bold, italic);
    // Three quarters of the size, rounded down: 18 gives 54 >> 2 = 13.
    m_smallFont = new bFont(fontFile, (fontSize * 3) >> 2, bold, italic);
}

// On true the screen owns the object; on false, for null or a full screen, it stays with the
// caller. Emptying the slot's records keeps an earlier object's places out of the comparison, so
// the next paint adds just the places the new object draws.
bool bScreen::add(bScreenObject* object)
{
    if (!object || m_count >= MAX_OBJECTS) return false;
    m_paint.inks[m_count] = Rectangle();  // nothing of it is on the screen yet
    m_paint.drawn[m_count].clear();
    object->lookChanged();
    m_objects[m_count++] = object;
    return true;
}

// Searches from the end, so with duplicate ids the object added last is found, whereas getButton
// finds the first.
bScreenObject* bScreen::getObj(int id)
{
    for (int i = m_count - 1; i >= 0; --i)
        if (m_objects[i] && m_objects[i]->id() == id) return m_objects[i];
    return nullptr;
}

bScreenButton* bScreen::getButton(int id)
{
    for (int i = 0; i < m_count; ++i) {
        if (!m_objects[i] || m_objects[i]->id() != id) continue;
        // An object of another type with the same id is passed over and the search goes on.
        if (bScreenButton* b = dynamic_cast<bScreenButton*>(m_objects[i])) return b;
    }
    return nullptr;
}

// Gives the id of the first pressed button in the order of adding. Empty slots need no test, as
// dynamic_cast of a null pointer gives null.
int bScreen::getActiveObject()
{
    for (int i = 0; i < m_count; ++i) {
        bScreenButton* b = dynamic_cast<bScreenButton*>(m_objects[i]);
        if (b && b->isPressed()) return b->id();
    }
    return -1;
}

bScreenObject* bScreen::object(int index) const { return index >= 0 && index < m_count ? m_objects[index] : nullptr; }

// Does not add the button; the caller must do that or delete it. A negative longPressId means that
// no long press is set.
bScreenButton* bScreen::newButton(int id, int x, int y, int longPressId)
{
    bScreenButton* b = new bScreenButton(id, x, y);
    if (longPressId >= 0) b->setLongPressID(longPressId);
    return b;
}

bScreenButton* bScreen::addButton(int id, int x, int y)
{
    // Tested before anything is created, because add would refuse the object and nothing would
    // then delete it. The other builders do the same, so null from them means a full screen.
    if (isFull()) return nullptr;
    bScreenButton* b = new bScreenButton(id, x, y);
    add(b);
    return b;
}

bScreenButton* bScreen::addButton(int id, int x, int y, const String& normal, const String& pressed, int longPressId)
{
    return addImageButton(id, x, y, longPressId, {{IMG_NORMAL, &normal}, {IMG_PRESSED, &pressed}});
}

bScreenButton* bScreen::addButton(int id, int x, int y, const String& normal, const String& normalMask,
                                  const String& pressed, const String& pressedMask, int longPressId)
{
    if (isFull()) return nullptr;
    bScreenButton* b = newButton(id, x, y, longPressId);
    b->image(IMG_NORMAL).load(normal, normalMask, false);
    b->image(IMG_PRESSED).load(pressed, pressedMask, true);
    add(b);
    return b;
}

bScreenButton* bScreen::addButton3(int id, int x, int y, const String& normal, const String& pressed,
                                   const String& disabled, int longPressId)
{
    return addImageButton(id, x, y, longPressId,
                          {{IMG_NORMAL, &normal}, {IMG_PRESSED, &pressed}, {IMG_DISABLED, &disabled}});
}

bScreenButton* bScreen::addButton4(int id, int x, int y, const String& normal, const String& pressed, const String& on,
                                   const String& onPressed, int longPressId)
{
    return addImageButton(
        id, x, y, longPressId,
        {{IMG_NORMAL, &normal}, {IMG_PRESSED, &pressed}, {IMG_ON, &on}, {IMG_ON_PRESSED, &onPressed}});
}

bScreenButton* bScreen::addButton5(int id, int x, int y, const String& normal, const String& pressed, const String& on,
                                   const String& onPressed, const String& disabled, int longPressId)
{
    return addImageButton(id, x, y, longPressId,
                          {{IMG_NORMAL, &normal},
                           {IMG_PRESSED, &pressed},
                           {IMG_ON, &on},
                           {IMG_ON_PRESSED, &onPressed},
                           {IMG_DISABLED, &disabled}});
}

// Loads each listed path into its image slot before the button is added. The list holds pointers
// to the caller's strings, which therefore must live until this returns.
bScreenButton* bScreen::addImageButton(int id, int x, int y, int longPressId,
                                       std::initializer_list<std::pair<int, const String*>> images)
{
    if (isFull()) return nullptr;
    bScreenButton* b = newButton(id, x, y, longPressId);
    for (const auto& [slot, path] : images) b->image(slot).load(*path, String(), false);
    add(b);
    return b;
}

// The true passed to the constructor goes with a knob picture; addSliderBar passes false and loads
// a fill picture instead.
bScreenSlider* bScreen::addSlider(int id, int x, int y, const String& track, const String& knob, int moveX, int moveY)
{
    if (isFull()) return nullptr;
    bScreenSlider* s = new bScreenSlider(id, x, y, true);
    s->m_track.load(track, String(), false);
    s->m_knob.load(knob, String(), false);
    s->setMoveSpace(moveX, moveY);
    add(s);
    return s;
}

bScreenSlider* bScreen::addSliderBar(int id, int x, int y, const String& track, const String& fill, int moveX,
                                     int moveY)
{
    if (isFull()) return nullptr;
    bScreenSlider* s = new bScreenSlider(id, x, y, false);
    s->m_track.load(track, String(), false);
    s->m_fill.load(fill, String(), false);
    s->setMoveSpace(moveX, moveY);
    add(s);
    return s;
}

bScreenText* bScreen::addText(int id, int x, int y, int width, int height, int align, const String& text, bool overlay)
{
    if (isFull()) return nullptr;
    bScreenText* t = new bScreenText(id, x, y, width, height, align, text);
    // Marked before it is added, so the normal paint loops skip the text and only paintOverlay
    // shows it.
    if (overlay) t->setOverlay();
    add(t);
    return t;
}

bScreenField* bScreen::addField(int id, int x, int y, int width, int height)
{
    if (isFull()) return nullptr;
    bScreenField* f = new bScreenField(id, x, y, width, height);
    add(f);
    return f;
}
