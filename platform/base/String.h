#pragma once
// The platform string: UTF-16 code units. Single-byte text (wire, files) maps
// one byte to one code unit (ISO-8859-1) both ways, so every byte round-trips.

#include <string>
#include <string_view>

#include "platform/base/Object.h"
#include "platform/base/Result.h"

namespace Osp { namespace Base {

class String : public Object {
public:
    String() = default;
    String(const char16_t* text);
    String(const char* latin1);  // one byte per code unit
    String(char16_t ch);
    String(std::u16string text) : m_s(std::move(text)) {}
    String(const String&) = default;
    String(String&&) noexcept = default;
    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;
    ~String() override = default;

    static String FromLatin1(const char* bytes, int length);
    // The same in place, reusing this string's storage (and its length: a
    // string that held a line as long as this one is written, not refilled).
    void AssignLatin1(const char* bytes, int length);
    static String FromUtf8(std::string_view utf8);  // invalid sequences: one code unit per byte
    // Received text in place: UTF-8 when the bytes are valid UTF-8, else one
    // byte per code unit as AssignLatin1 (a peer that sends Latin-1 still reads right).
    void AssignUtf8OrLatin1(const char* bytes, int length);
    // The same for bytes that are usually one whole line, in a single pass:
    // false, and this string empty, when a 0x00 is among them.
    bool AssignUtf8OrLatin1Line(const char* bytes, int length);
    std::string ToLatin1() const;  // low 8 bits of each code unit
    // Text to send: one byte per code unit while every unit fits one (so a
    // received byte goes back as it came), else the whole text as UTF-8.
    std::string ToLatin1OrUtf8() const;
    std::string ToUtf8() const;

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    const char16_t* GetPointer() const { return m_s.c_str(); }
    const std::u16string& Std() const { return m_s; }
    char16_t operator[](int i) const { return m_s[static_cast<size_t>(i)]; }
    result GetCharAt(int index, char16_t& ch) const;
    result SetCharAt(char16_t ch, int index);

    void Clear() { m_s.clear(); }
    String& Append(const String& s);
    String& Append(const char* latin1);
    String& Append(char16_t ch);
    String& Append(int n);
    String& Append(long long n);
    String& Append(double d);
    result Insert(const String& s, int index);
    result Insert(char16_t ch, int index);
    result Remove(int startIndex, int count);
    result Replace(const String& oldText, const String& newText);
    result Replace(const String& oldText, const String& newText, int startIndex);
    result Replace(char16_t oldCh, char16_t newCh);

    // Searches return E_OBJ_NOT_FOUND and set index to -1 when absent.
    result IndexOf(char16_t ch, int startIndex, int& index) const;
    result IndexOf(const String& s, int startIndex, int& index) const;
    result LastIndexOf(char16_t ch, int startIndex, int& index) const;
    result LastIndexOf(const String& s, int startIndex, int& index) const;
    bool Contains(const String& s) const;
    bool StartsWith(const String& s, int startIndex = 0) const;
    bool EndsWith(const String& s) const;

    result SubString(int startIndex, String& out) const;
    result SubString(int startIndex, int length, String& out) const;
    String Mid(int startIndex, int length = -1) const;  // clamped, never fails

    void Trim();  // code units <= U+0020 at both ends
    void ToLower();
    void ToUpper();
    result ToLowerCase(String& out) const;
    result ToUpperCase(String& out) const;

    bool Equals(const String& s, bool caseSensitive = true) const;
    int CompareTo(const String& s) const;
    bool EqualsIgnoreCase(const String& s) const { return Equals(s, false); }

    // printf-like formatting, cut to at most maxLength code units.
    // %d %i %u %x %X %c %f %e %g with flags, width and precision (l/ll allowed),
    // %s a single-byte C string, %S a const char16_t* (String::GetPointer()), %%.
    result Format(int maxLength, const char* format, ...);

    bool operator==(const String& o) const { return m_s == o.m_s; }
    bool operator!=(const String& o) const { return m_s != o.m_s; }
    bool operator<(const String& o) const { return m_s < o.m_s; }
    String& operator+=(const String& s) { return Append(s); }
    String& operator+=(const char* s) { return Append(s); }
    String& operator+=(char16_t c) { return Append(c); }
    friend String operator+(const String& a, const String& b);

private:
    std::u16string m_s;
};

// Lower-casing used for case-insensitive comparisons (ASCII and Latin-1).
char16_t ToLowerChar(char16_t c);

}}  // namespace Osp::Base
