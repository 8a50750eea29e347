#include "screen/bScreen.h"

#include "core/bShell.h"
#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenField.h"
#include "screen/bScreenObject.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"

using Osp::Base::String;

bScreen::bScreen() : m_overlayEnd(bShell::tickCount(0)) {}

bScreen::~bScreen() { clear(); }

void bScreen::init(const String& backgroundPath, bool lazy)
{
    if (backgroundPath.IsEmpty()) return;
    m_background.load(backgroundPath, String(), lazy);
}

void bScreen::done() {}

void bScreen::free(bool all)
{
    for (int i = 0; i < m_count; ++i)
        if (m_objects[i]) m_objects[i]->free(all);
    if (all) m_background.free();
}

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
}

bool bScreen::update()
{
    bool changed = m_invalid;
    m_invalid = false;
    for (int i = 0; i < m_count; ++i)
        if (m_objects[i] && m_objects[i]->validate()) changed = true;
    return changed;
}

void bScreen::applyStyle(bPainter& painter)
{
    if (m_font) painter.setFont(*m_font);
    painter.setFont2(m_smallFont);
    if (m_color != 0) painter.setColor(m_color);
}

void bScreen::paint(bPainter& painter, int x, int y, int width, int height, bool withOverlay)
{
    if (m_background.valid()) painter.drawPixmap(x, y, m_background.ptr(), true);
    applyStyle(painter);
    for (int i = 0; i < m_count; ++i)
        if (m_objects[i] && !m_objects[i]->isOverlay()) m_objects[i]->paint(painter, x, y);
    if (withOverlay) paintOverlay(painter, x, y, width, height);
}

int bScreen::touch(int x, int y, int kind)
{
    if (kind == TOUCH_PRESS) m_touchDown = true;
    else if (kind == TOUCH_RELEASE) m_touchDown = false;
    m_lastX = x;
    m_lastY = y;

    // While the overlay is up it takes every touch; lifting the finger closes it.
    if (m_overlayImage.valid() && bShell::tickCount(0) < m_overlayEnd) {
        if (kind == TOUCH_RELEASE) {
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

void bScreen::paintOverlay(bPainter& painter, int x, int y, int, int)
{
    if (bShell::tickCount(0) >= m_overlayEnd) return;
    applyStyle(painter);
    if (m_overlayImage.valid()) painter.drawPixmap(x, y, m_overlayImage.ptr(), true);
    for (int i = 0; i < m_count; ++i)
        if (m_objects[i] && m_objects[i]->isOverlay()) m_objects[i]->paint(painter, x, y);
}

void bScreen::invalidate() { m_invalid = true; }

void bScreen::setStyle(int colour, const String& fontFile, int fontSize, bool bold, bool italic)
{
    m_color = static_cast<unsigned int>(colour);
    delete m_font;
    m_font = nullptr;
    delete m_smallFont;
    m_smallFont = nullptr;
    if (fontSize <= 0) return;
    m_font = new bFont(fontFile, fontSize, bold, italic);
    m_smallFont = new bFont(fontFile, (fontSize * 3) >> 2, bold, italic);
}

bool bScreen::add(bScreenObject* object)
{
    if (!object || m_count >= MAX_OBJECTS) return false;
    m_objects[m_count++] = object;
    return true;
}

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
        if (bScreenButton* b = dynamic_cast<bScreenButton*>(m_objects[i])) return b;
    }
    return nullptr;
}

int bScreen::getActiveObject()
{
    for (int i = 0; i < m_count; ++i) {
        bScreenButton* b = dynamic_cast<bScreenButton*>(m_objects[i]);
        if (b && b->isPressed()) return b->id();
    }
    return -1;
}

bScreenObject* bScreen::object(int index) const
{
    return index >= 0 && index < m_count ? m_objects[index] : nullptr;
}

bScreenButton* bScreen::newButton(int id, int x, int y, int longPressId)
{
    bScreenButton* b = new bScreenButton(id, x, y);
    if (longPressId >= 0) b->setLongPressID(longPressId);
    return b;
}

bScreenButton* bScreen::addButton(int id, int x, int y)
{
    if (isFull()) return nullptr;
    bScreenButton* b = new bScreenButton(id, x, y);
    add(b);
    return b;
}

bScreenButton* bScreen::addButton(int id, int x, int y, const String& normal, const String& pressed,
                                  int longPressId)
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

bScreenButton* bScreen::addButton4(int id, int x, int y, const String& normal, const String& pressed,
                                   const String& on, const String& onPressed, int longPressId)
{
    return addImageButton(id, x, y, longPressId,
                          {{IMG_NORMAL, &normal}, {IMG_PRESSED, &pressed}, {IMG_ON, &on}, {IMG_ON_PRESSED, &onPressed}});
}

bScreenButton* bScreen::addButton5(int id, int x, int y, const String& normal, const String& pressed,
                                   const String& on, const String& onPressed, const String& disabled,
                                   int longPressId)
{
    return addImageButton(id, x, y, longPressId,
                          {{IMG_NORMAL, &normal},
                           {IMG_PRESSED, &pressed},
                           {IMG_ON, &on},
                           {IMG_ON_PRESSED, &onPressed},
                           {IMG_DISABLED, &disabled}});
}

bScreenButton* bScreen::addImageButton(int id, int x, int y, int longPressId,
                                       std::initializer_list<std::pair<int, const String*>> images)
{
    if (isFull()) return nullptr;
    bScreenButton* b = newButton(id, x, y, longPressId);
    for (const auto& [slot, path] : images) b->image(slot).load(*path, String(), false);
    add(b);
    return b;
}

bScreenSlider* bScreen::addSlider(int id, int x, int y, const String& track, const String& knob,
                                  int moveX, int moveY)
{
    if (isFull()) return nullptr;
    bScreenSlider* s = new bScreenSlider(id, x, y, true);
    s->m_track.load(track, String(), false);
    s->m_knob.load(knob, String(), false);
    s->setMoveSpace(moveX, moveY);
    add(s);
    return s;
}

bScreenSlider* bScreen::addSliderBar(int id, int x, int y, const String& track, const String& fill,
                                     int moveX, int moveY)
{
    if (isFull()) return nullptr;
    bScreenSlider* s = new bScreenSlider(id, x, y, false);
    s->m_track.load(track, String(), false);
    s->m_fill.load(fill, String(), false);
    s->setMoveSpace(moveX, moveY);
    add(s);
    return s;
}

bScreenText* bScreen::addText(int id, int x, int y, int width, int height, int align, const String& text,
                              bool overlay)
{
    if (isFull()) return nullptr;
    bScreenText* t = new bScreenText(id, x, y, width, height, align, text);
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
