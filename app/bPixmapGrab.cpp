// Screen capture into a pixmap. It sizes itself from a form, so it lives
// with the form base rather than in graphics/, which stays below app/.

#include "app/bApp.h"
#include "app/bWidget.h"
#include "graphics/bPixmap.h"

bool bPixmap::grab(bWidget* widget)
{
    destroy();
    const int w = widget ? widget->width() : bApp::width();
    const int h = widget ? widget->height() : bApp::height();
    m_bitmap = new Osp::Graphics::Bitmap();
    if (Osp::Base::IsFailed(m_bitmap->Construct(Osp::Graphics::Rectangle(0, 0, w, h)))) {
        delete m_bitmap;
        m_bitmap = nullptr;
        m_width = 0;
        m_height = 0;
        return false;
    }
    m_width = w;
    m_height = h;
    bufUpdate();  // so that bufSize() is right before the first lock
    return true;
}
