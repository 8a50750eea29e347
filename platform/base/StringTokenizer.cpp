/*
 * Walks a text with one cursor, m_pos, which only GetNextToken moves. The two const queries scan
 * ahead from it, so they describe what is still to be taken.
 */
#include "platform/base/StringTokenizer.h"

namespace Osp { namespace Base { namespace Utility {

StringTokenizer::StringTokenizer(const String& text, const String& delimiters) : m_text(text), m_delimiters(delimiters)
{}

bool StringTokenizer::isDelimiter(char16_t c) const { return m_delimiters.Std().find(c) != std::u16string::npos; }

bool StringTokenizer::HasMoreTokens() const
{
    for (int i = m_pos; i < m_text.GetLength(); ++i)
        if (!isDelimiter(m_text[i])) return true;
    return false;
}

result StringTokenizer::GetNextToken(String& token)
{
    token.Clear();
    int n = m_text.GetLength();
    while (m_pos < n && isDelimiter(m_text[m_pos])) ++m_pos;
    // Trailing delimiters have been skipped by now, so the token stays empty and later calls fail
    // the same way.
    if (m_pos >= n) return E_OUT_OF_RANGE;
    int start = m_pos;
    while (m_pos < n && !isDelimiter(m_text[m_pos])) ++m_pos;
    token = m_text.Mid(start, m_pos - start);
    return E_SUCCESS;
}

int StringTokenizer::GetTokenCount() const
{
    int count = 0;
    bool inToken = false;
    for (int i = m_pos; i < m_text.GetLength(); ++i) {
        bool d = isDelimiter(m_text[i]);
        // Counts token starts: "a,,b" split at "," gives 2.
        if (!d && !inToken) ++count;
        inToken = !d;
    }
    return count;
}

}}}  // namespace Osp::Base::Utility
