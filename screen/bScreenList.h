#pragma once
// One-line items in rows of 32 pixels, the current row highlighted. A tap (a
// press and a release on the same row holding an item, the finger moved less
// than TOUCH_SLOP) on another row makes it current and reports the list's id;
// a finger moved further scrolls: the rows it crossed wait in takeScroll().

#include <vector>

#include "platform/base/String.h"
#include "screen/bScreenObject.h"

class bFont;

class bScreenList : public bScreenObject {
public:
    enum { ROW_HEIGHT = 32 };
    static constexpr int TOUCH_SLOP = 16;  // pixels a tapping finger may wander

    bScreenList(int id, int x, int y, int width, int height, int capacity);
    ~bScreenList() override;

    void done() override;  // no item storage afterwards: paints nothing, takes no items
    bool hit(int x, int y) override;
    int touch(int x, int y, int kind) override;
    void paint(bPainter& painter, int originX, int originY) override;

    void addItem(const Osp::Base::String& text);
    void clear();
    void setCurrent(int index);
    void setTextColors(int normal, int current);
    void setBGColors(int normal, int current);
    void setFont(int size, const Osp::Base::String& fontFile);

    int count() const { return m_count; }
    int capacity() const { return m_capacity; }
    int current() const { return m_current; }
    const Osp::Base::String& item(int index) const;  // empty outside 0..count-1
    bool hasStorage() const { return m_hasStorage; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bFont* font() const { return m_font; }
    // Rows scrolled since last asked: positive when the finger moved up (to
    // later items), negative when it moved down.
    int takeScroll();

    int m_width;
    int m_height;
    int m_count = 0;
    int m_capacity;
    int m_current = -1;
    // Grows as items arrive, up to capacity, so a large capacity costs nothing
    // until it is used.
    std::vector<Osp::Base::String> m_items;
    bFont* m_font = nullptr;
    unsigned int m_textColor = 0xFFE0E0E0u;
    unsigned int m_currentTextColor = 0xFFFFFFFFu;
    unsigned int m_bgColor = 0;
    unsigned int m_currentBgColor = 0xFF404040u;

private:
    bool m_hasStorage = true;
    int m_pressRow = -1;  // the row the finger went down on; -1: no finger on the list
    int m_pressX = 0;
    int m_pressY = 0;
    bool m_dragging = false;
    int m_dragRows = 0;  // rows this drag has already scrolled
    int m_scroll = 0;    // rows scrolled and not yet taken
};
