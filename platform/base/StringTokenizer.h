#pragma once
// Splits a text into the runs between delimiter characters. Adjacent, leading
// and trailing delimiters yield no empty tokens.

#include "platform/base/String.h"

namespace Osp { namespace Base { namespace Utility {

class StringTokenizer {
public:
    StringTokenizer(const String& text, const String& delimiters = String(u" \t\n\r\f"));
    bool HasMoreTokens() const;
    result GetNextToken(String& token);  // E_OUT_OF_RANGE when none is left
    int GetTokenCount() const;           // tokens not yet taken

private:
    bool isDelimiter(char16_t c) const;
    String m_text;
    String m_delimiters;
    int m_pos = 0;
};

}}}  // namespace Osp::Base::Utility
