#pragma once

#include <initializer_list>
#include <utility>
#include <vector>
// A retained set of at most 32 touchable objects over a background image. It
// routes every touch to all objects and keeps the largest answer, polls a
// resting finger as moves, tells whether anything changed, and paints the
// objects in the order they were added. A paint after the first repaints only
// where objects changed their look (where they were and where they are now),
// with the same pixels a whole repaint would give.

#include "graphics/bPainter.h"
#include "graphics/bPixmap.h"
#include "platform/base/String.h"
#include "platform/graphics/DirtyRegion.h"

class bFont;
class bPainter;
class bScreenObject;
class bScreenButton;
class bScreenSlider;
class bScreenText;
class bScreenField;

class bScreen {
public:
    enum { MAX_OBJECTS = 32 };

    bScreen();
    // Virtual: a derived screen may be owned and destroyed through bScreen*.
    virtual ~bScreen();
    bScreen(const bScreen&) = delete;
    bScreen& operator=(const bScreen&) = delete;

    virtual void init(const Osp::Base::String& backgroundPath, bool lazy);
    virtual void done();
    virtual void free(bool all);
    virtual void clear();
    virtual bool update();
    virtual void paint(bPainter& painter, int x, int y, int width, int height, bool withOverlay);
    virtual int touch(int x, int y, int kind);
    virtual int touchHold();
    virtual void paintOverlay(bPainter& painter, int x, int y, int width, int height);
    virtual void invalidate();
    virtual void setStyle(int colour, const Osp::Base::String& fontFile, int fontSize, bool bold, bool italic);

    // Takes ownership on success; on false the caller keeps the object.
    bool add(bScreenObject* object);
    bScreenObject* getObj(int id);     // the last object with this id
    bScreenButton* getButton(int id);  // the first button with this id
    int getActiveObject();             // id of the first pressed button, -1 when none

    // Factories: null, and nothing made, when the screen is full.
    bScreenButton* addButton(int id, int x, int y);
    bScreenButton* addButton(int id, int x, int y, const Osp::Base::String& normal, const Osp::Base::String& pressed,
                             int longPressId);
    bScreenButton* addButton(int id, int x, int y, const Osp::Base::String& normal, const Osp::Base::String& normalMask,
                             const Osp::Base::String& pressed, const Osp::Base::String& pressedMask, int longPressId);
    bScreenButton* addButton3(int id, int x, int y, const Osp::Base::String& normal, const Osp::Base::String& pressed,
                              const Osp::Base::String& disabled, int longPressId);
    bScreenButton* addButton4(int id, int x, int y, const Osp::Base::String& normal, const Osp::Base::String& pressed,
                              const Osp::Base::String& on, const Osp::Base::String& onPressed, int longPressId);
    bScreenButton* addButton5(int id, int x, int y, const Osp::Base::String& normal, const Osp::Base::String& pressed,
                              const Osp::Base::String& on, const Osp::Base::String& onPressed,
                              const Osp::Base::String& disabled, int longPressId);
    bScreenSlider* addSlider(int id, int x, int y, const Osp::Base::String& track, const Osp::Base::String& knob,
                             int moveX, int moveY);
    bScreenSlider* addSliderBar(int id, int x, int y, const Osp::Base::String& track, const Osp::Base::String& fill,
                                int moveX, int moveY);
    bScreenText* addText(int id, int x, int y, int width, int height, int align, const Osp::Base::String& text,
                         bool overlay);
    bScreenField* addField(int id, int x, int y, int width, int height);

    int count() const { return m_count; }
    bScreenObject* object(int index) const;  // null outside 0..count-1
    bool isFull() const { return m_count >= MAX_OBJECTS; }

private:
    // Partial repaints. By slot: where each object drew at the last paint and
    // the painter states it started from and left. An object's look depends on
    // its own fields and the state it starts from only, and every change of
    // its fields marks it (invalidate, lookChanged). The next paint draws
    // everything while repaintAll is set; repainted is what the last drew.
    struct PaintRecords {
        Osp::Graphics::Rectangle inks[MAX_OBJECTS];
        bPainter::State paintStates[MAX_OBJECTS];
        bPainter::State endStates[MAX_OBJECTS];
        std::vector<Osp::Graphics::InkRecord> drawn[MAX_OBJECTS];  // each object's drawing calls
        bool repaintAll = true;
        Osp::Graphics::DirtyRegion repainted;
        int paintX = 0;
        int paintY = 0;
        const void* paintCanvas = nullptr;
        bool operator==(const PaintRecords& other) const;
    };

public:
    // What the partial repaint remembers of the last paint, as a value to keep,
    // compare and put back: painting the same state elsewhere (a check, a
    // screenshot) between a snapshot and its restore leaves the next partial
    // repaint as it would have been.
    class RepaintSnapshot {
    public:
        bool operator==(const RepaintSnapshot& other) const;

    private:
        friend class bScreen;
        PaintRecords m_records;
        bool m_lookChanged[MAX_OBJECTS] = {};  // the objects' own marks, which a paint clears
        int m_count = 0;
    };
    RepaintSnapshot repaintSnapshot() const;
    void restoreRepaint(const RepaintSnapshot& snapshot);
    void repaintWholeNext() { m_paint.repaintAll = true; }  // the next paint draws everything
    // Where the last paint drew: the whole painter, or the changes only.
    const Osp::Graphics::DirtyRegion& repainted() const { return m_paint.repainted; }

    bPixmap m_background;
    bPixmap m_overlayImage;
    int m_count = 0;
    bScreenObject* m_objects[MAX_OBJECTS] = {};
    bool m_invalid = false;
    long long m_overlayEnd = 0;
    bFont* m_font = nullptr;
    bFont* m_smallFont = nullptr;
    unsigned int m_color = 0;
    bool m_touchDown = false;
    int m_lastX = 0;
    int m_lastY = 0;

private:
    void applyStyle(bPainter& painter);
    void paintWhole(bPainter& painter, int x, int y, int width, int height, bool withOverlay);
    // False, drawing nothing, when only a whole repaint is sure to be right.
    bool paintChanges(bPainter& painter, int x, int y);
    bool backgroundCovers(const bPainter& painter, int x, int y);
    // Paints one object and notes where it drew, what and from which state.
    void paintNoted(int slot, bPainter& painter, int x, int y);
    bScreenButton* newButton(int id, int x, int y, int longPressId);
    // A button with images loaded directly (no mask) into the given slots.
    bScreenButton* addImageButton(int id, int x, int y, int longPressId,
                                  std::initializer_list<std::pair<int, const Osp::Base::String*>> images);

    PaintRecords m_paint;
    std::vector<Osp::Graphics::InkRecord> m_measured;  // scratch for the calls of now
};
