/*
 * Turns a style, a pixel size and perhaps a font file into an Impl, and measures text with it.
 * Both Construct overloads share one path, since the file version first sets up the default face
 * and then swaps in the file's face if it opens. The faces are borrowed from FontFace's shared
 * registry. Until Construct succeeds there is no Impl, so the getters give 0, CloneN gives null
 * and GetTextExtent fails.
 */
#include "platform/graphics/Font.h"

#include <algorithm>
#include <string>

#include "platform/graphics/internal/BidiLine.h"
#include "platform/graphics/internal/FontImpl.h"
#include "platform/io/internal/VirtualPath.h"

namespace Osp { namespace Graphics {

using namespace Osp::Base;

namespace {
bool g_testMetrics = false;
}

void Font::UseTestMetrics(bool on) { g_testMetrics = on; }

Font::Font() = default;
Font::~Font() = default;

// Larger sizes would overflow the metrics arithmetic and no screen shows them.
static constexpr int MAX_FONT_SIZE = 2048;

result Font::Construct(int style, int size)
{
    if (size <= 0 || size > MAX_FONT_SIZE) return E_INVALID_ARG;
    auto impl = std::make_unique<Impl>();
    impl->style = style;
    impl->size = size;
    impl->testMetrics = g_testMetrics;
    if (!impl->testMetrics) impl->face = FontFace::defaultFace(style, size);
    // Assigned last, so a refused size leaves an earlier font of this object untouched.
    m_impl = std::move(impl);
    return E_SUCCESS;
}

result Font::Construct(const String& fileName, int style, int size)
{
    if (size <= 0 || size > MAX_FONT_SIZE) return E_INVALID_ARG;
    result r = Construct(style, size);
    if (IsFailed(r) || m_impl->testMetrics) return r;
    // A file that cannot be opened leaves the default face in place.
    std::string real;
    if (Osp::Io::toRealPath(fileName, real)) {
        if (FontFace* f = FontFace::fromFile(real, style, size)) m_impl->face = f;
    }
    return E_SUCCESS;
}

Font* Font::CloneN() const
{
    if (!m_impl) return nullptr;
    Font* f = new Font;
    f->m_impl = std::make_unique<Impl>(*m_impl);
    return f;
}

result Font::GetTextExtent(const String& text, int length, Dimension& dim) const
{
    if (!m_impl) return E_INVALID_STATE;
    // A negative length measures as 0 and one past the end measures the whole text.
    int n = std::clamp(length, 0, text.GetLength());
    const char16_t* s = text.GetPointer();
    // Measured as drawn: a right-to-left line's shaped letters have their own widths.
    std::u16string visual;
    if (visualLine(s, n, visual)) {
        s = visual.data();
        n = static_cast<int>(visual.size());
    }
    int width = 0;
    // This branch has to take a font whose face is null, because the other one dereferences face.
    // It counts code points rather than UTF-16 units, and nextCodePoint moves i itself.
    if (m_impl->fixed()) {
        int count = 0;
        for (int i = 0; i < n;) {
            nextCodePoint(s, n, i);
            ++count;
        }
        width = count * m_impl->advanceFixed();
    } else {
        for (int i = 0; i < n;) width += m_impl->face->glyph(nextCodePoint(s, n, i)).advance;
    }
    dim = Dimension(width, m_impl->textHeight());
    return E_SUCCESS;
}

int Font::GetMaxHeight() const { return m_impl ? m_impl->maxHeight() : 0; }
int Font::GetSize() const { return m_impl ? m_impl->size : 0; }
int Font::GetStyle() const { return m_impl ? m_impl->style : 0; }

}}  // namespace Osp::Graphics
