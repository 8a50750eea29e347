/*
 * Holds text as UTF-16 code units in m_s and converts it from and to Latin-1 and UTF-8. Incoming
 * bytes are first widened one to one, with the widest vector step the processor offers; that pass
 * also reports high and zero bytes, which decides whether a UTF-8 reading is tried or a line is
 * refused. Lengths and indexes count code units, so a surrogate pair counts as two. Editing and
 * searching calls check their indexes and answer with result codes, while Mid clamps its range
 * instead.
 */
#include "platform/base/String.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <utf8cpp/utf8.h>

namespace Osp { namespace Base {

String::String(const char16_t* text)
{
    if (text) m_s = text;
}

String::String(const char* latin1)
{
    // A null pointer gives an empty string. Reading through unsigned char keeps byte 0xE9 as
    // U+00E9; a signed char would be sign-extended to U+FFE9.
    if (!latin1) return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(latin1); *p; ++p)
        m_s.push_back(static_cast<char16_t>(*p));
}

String::String(char16_t ch) : m_s(1, ch) {}

String String::FromLatin1(const char* bytes, int length)
{
    String s;
    s.AssignLatin1(bytes, length);
    return s;
}

namespace {

// Every received line is widened here, many bytes a step rather than one.
// The same pass notes what the bytes held: one with its top bit set (the
// text may be UTF-8; nearly every line is ASCII and needs no check) and a
// 0x00 (a datagram of several lines, which the caller then cuts).
enum Seen : unsigned { SEEN_HIGH = 1, SEEN_NUL = 2 };

#if defined(__x86_64__) || defined(__i386__)
// Takes two masks in which only zero or non-zero matters, so callers may pass masks of different
// widths.
unsigned seenOf(int highMask, int nulMask) { return (highMask ? SEEN_HIGH : 0u) | (nulMask ? SEEN_NUL : 0u); }

// The bytes from i on, fewer than a 16-byte step, one at a time; then what
// all the bytes held, with the steps' own OR and least byte.
inline unsigned widenRest(const unsigned char* p, char16_t* d, int i, int length, __m128i high, __m128i least)
{
    // The least byte starts at 0xFF, the neutral value for a minimum, so an empty remainder cannot
    // be taken for a 0x00.
    unsigned char rest = 0, restLeast = 0xFF;
    for (; i < length; ++i) {
        d[i] = p[i];
        rest |= p[i];
        restLeast = p[i] < restLeast ? p[i] : restLeast;
    }
    // Bit 7 of a byte survives the OR if one input had it, and the minimum of a lane is 0 exactly
    // when one of its bytes was 0. Two accumulators therefore answer both questions without a
    // branch per byte.
    return seenOf(_mm_movemask_epi8(high) | (rest & 0x80),
                  _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) | (restLeast == 0));
}

// The target attribute allows AVX2 instructions in this function alone, so it may be called only
// once hasAvx2 has said yes. Each step reads 16 bytes and writes 16 code units (32 bytes); d must
// have room for length units.
__attribute__((target("avx2"))) unsigned widenAvx2(const unsigned char* p, char16_t* d, int length)
{
    __m128i high = _mm_setzero_si128(), least = _mm_set1_epi8(-1);
    int i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        high = _mm_or_si128(high, b);
        least = _mm_min_epu8(least, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_cvtepu8_epi16(b));
    }
    return widenRest(p, d, i, length, high, least);
}

// 64 bytes a step, then at most one step of 32 and one masked step for the
// last part shorter than that.
__attribute__((target("avx512bw,avx512vl"))) unsigned widenAvx512(const unsigned char* p, char16_t* d, int length)
{
    // Neutral starting values: 0 for the OR and 0xFF in each lane for the minimum.
    __m256i high = _mm256_setzero_si256(), least = _mm256_set1_epi8(-1);
    int i = 0;
    for (; i + 64 <= length; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        high = _mm256_or_si256(high, _mm256_or_si256(a, b));
        least = _mm256_min_epu8(least, _mm256_min_epu8(a, b));
        _mm512_storeu_si512(d + i, _mm512_cvtepu8_epi16(a));
        _mm512_storeu_si512(d + i + 32, _mm512_cvtepu8_epi16(b));
    }
    // At most 63 bytes are left here, so one step of 32 is enough and leaves 0 to 31 for the
    // masked step.
    if (i + 32 <= length) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        high = _mm256_or_si256(high, b);
        least = _mm256_min_epu8(least, b);
        _mm512_storeu_si512(d + i, _mm512_cvtepu8_epi16(b));
        i += 32;
    }
    if (i < length) {
        // One mask bit per remaining byte. A length of 101 takes 64, then 32, and leaves 5: (1u <<
        // 5) - 1 is 0x1F. The masked load and store touch only those 5 lanes, so nothing beyond
        // either buffer is read or written.
        const __mmask32 m = (1u << (length - i)) - 1u;
        const __m256i b = _mm256_maskz_loadu_epi8(m, p + i);
        high = _mm256_or_si256(high, b);
        // Lanes past the end read as 0x00: kept out of the least byte.
        least = _mm256_mask_min_epu8(least, m, least, b);
        _mm512_mask_storeu_epi16(d + i, m, _mm512_cvtepu8_epi16(b));
    }
    // The testn mask has a bit set for each lane of least that is zero, which means a 0x00 was
    // seen in that lane.
    return seenOf(_mm256_movemask_epi8(high), static_cast<int>(_mm256_testn_epi8_mask(least, least)));
}

// The fallback when neither wider form is available. Interleaving with zero bytes puts each input
// byte in the low half of a little-endian 16-bit unit: the low unpack gives the first 8 units, the
// high unpack the other 8.
unsigned widenSse2(const unsigned char* p, char16_t* d, int length)
{
    __m128i high = _mm_setzero_si128(), least = _mm_set1_epi8(-1);
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        high = _mm_or_si128(high, b);
        least = _mm_min_epu8(least, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(b, zero));
    }
    return widenRest(p, d, i, length, high, least);
}

// Asked once, on first use: after every start-up constructor has run.
bool hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool hasAvx512()
{
    // The static's initialiser runs once and is thread-safe. Both features are needed because the
    // masked 256-bit byte operations belong to BW together with VL.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    }();
    return has;
}
#endif

// Widens length bytes into s, one code unit each, reusing its storage;
// says which of SEEN_HIGH and SEEN_NUL the bytes held.
unsigned widen(std::u16string& s, const unsigned char* p, int length)
{
    // Only what grows beyond the old length is filled before it is written.
    s.resize(static_cast<size_t>(length));
    // Taken after the resize, which may move the storage. The source bytes must therefore not lie
    // inside s.
    char16_t* d = s.data();
#if defined(__x86_64__) || defined(__i386__)
    return hasAvx512() ? widenAvx512(p, d, length) : hasAvx2() ? widenAvx2(p, d, length) : widenSse2(p, d, length);
#else
    unsigned seen = 0;
    for (int i = 0; i < length; ++i) {
        d[i] = p[i];
        seen |= (p[i] & 0x80 ? SEEN_HIGH : 0u) | (p[i] == 0 ? SEEN_NUL : 0u);
    }
    return seen;
#endif
}

// UTF-8 in place of the widened bytes when they are valid UTF-8.
void readAsUtf8(std::u16string& s, const unsigned char* p, int length)
{
    // Invalid input leaves s as widened, which is its Latin-1 reading. Bytes C3 A9 arrive as two
    // units and become the single U+00E9, while a lone E9 is not valid UTF-8 and stays U+00E9. The
    // check must come first, since the unchecked conversion does no validation of its own.
    if (!utf8::is_valid(p, p + length)) return;
    s.clear();
    utf8::unchecked::utf8to16(p, p + length, std::back_inserter(s));
}

}  // namespace

void String::AssignLatin1(const char* bytes, int length)
{
    if (!bytes || length <= 0) {
        m_s.clear();
        return;
    }
    widen(m_s, reinterpret_cast<const unsigned char*>(bytes), length);
}

void String::AssignUtf8OrLatin1(const char* bytes, int length)
{
    if (!bytes || length <= 0) {
        m_s.clear();
        return;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    // Pure ASCII reads the same in both encodings, so the validation and second conversion are
    // skipped unless a high byte was seen.
    if (widen(m_s, p, length) & SEEN_HIGH) readAsUtf8(m_s, p, length);
}

// Returns false only when the bytes contain a 0x00; the string is then empty and the caller has to
// split the data. Null or empty input counts as an empty line and returns true.
bool String::AssignUtf8OrLatin1Line(const char* bytes, int length)
{
    if (!bytes || length <= 0) {
        m_s.clear();
        return true;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned seen = widen(m_s, p, length);
    if (seen & SEEN_NUL) {
        m_s.clear();
        return false;
    }
    if (seen & SEEN_HIGH) readAsUtf8(m_s, p, length);
    return true;
}

// One unit above 0xFF switches the whole text to UTF-8. A text with U+00E9 alone gives the byte
// E9; with U+20AC beside it, the same letter gives C3 A9.
std::string String::ToLatin1OrUtf8() const
{
    for (char16_t c : m_s)
        if (c > 0xFF) return ToUtf8();
    return ToLatin1();
}

String String::FromUtf8(std::string_view utf8)
{
    String s;
    // Validating first keeps the checked conversion from throwing; invalid text is read byte by
    // byte as Latin-1 instead.
    if (utf8::is_valid(utf8.begin(), utf8.end())) {
        utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(s.m_s));
    } else {
        s = FromLatin1(utf8.data(), static_cast<int>(utf8.size()));
    }
    return s;
}

// Keeps only the low byte of each unit, so U+20AC becomes 0xAC. ToLatin1OrUtf8 calls this only
// after checking that no unit exceeds 0xFF.
std::string String::ToLatin1() const
{
    std::string out(m_s.size(), '\0');
    for (size_t i = 0; i < m_s.size(); ++i) out[i] = static_cast<char>(m_s[i] & 0xFF);
    return out;
}

std::string String::ToUtf8() const
{
    std::string out;
    // Lone surrogates cannot be encoded; they become U+FFFD rather than an exception.
    std::u16string clean = m_s;
    for (size_t i = 0; i < clean.size(); ++i) {
        char16_t c = clean[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF) {
                // Steps over the low half of a valid pair, which the next round would otherwise
                // take for a lone surrogate and replace.
                ++i;
                continue;
            }
            clean[i] = 0xFFFD;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            clean[i] = 0xFFFD;
        }
    }
    utf8::utf16to8(clean.begin(), clean.end(), std::back_inserter(out));
    return out;
}

result String::GetCharAt(int index, char16_t& ch) const
{
    if (index < 0 || index >= GetLength()) return E_OUT_OF_RANGE;
    ch = m_s[static_cast<size_t>(index)];
    return E_SUCCESS;
}

result String::SetCharAt(char16_t ch, int index)
{
    if (index < 0 || index >= GetLength()) return E_OUT_OF_RANGE;
    m_s[static_cast<size_t>(index)] = ch;
    return E_SUCCESS;
}

String& String::Append(const String& s)
{
    m_s += s.m_s;
    return *this;
}
// The text goes through the Latin-1 constructor, so null appends nothing.
String& String::Append(const char* latin1) { return Append(String(latin1)); }
String& String::Append(char16_t ch)
{
    m_s.push_back(ch);
    return *this;
}
String& String::Append(int n) { return Append(static_cast<long long>(n)); }

String& String::Append(long long n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", n);
    return Append(buf);
}

String& String::Append(double d)
{
    // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 1234567.0 gives
    // "1.23457e+06". The text is therefore not an exact copy of the value.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", d);
    return Append(buf);
}

result String::Insert(const String& s, int index)
{
    // An index equal to the length is allowed and appends.
    if (index < 0 || index > GetLength()) return E_OUT_OF_RANGE;
    m_s.insert(static_cast<size_t>(index), s.m_s);
    return E_SUCCESS;
}

result String::Insert(char16_t ch, int index)
{
    // One code unit inserted directly: through a temporary String, GCC's
    // optimiser sees a possible self-overlap and warns (-Wrestrict) in Release.
    if (index < 0 || index > GetLength()) return E_OUT_OF_RANGE;
    m_s.insert(static_cast<size_t>(index), 1, ch);
    return E_SUCCESS;
}

result String::Remove(int startIndex, int count)
{
    // A range that runs past the end is refused and the string stays as it was, unlike Mid, which
    // shortens it.
    if (startIndex < 0 || count < 0 || startIndex + count > GetLength()) return E_OUT_OF_RANGE;
    m_s.erase(static_cast<size_t>(startIndex), static_cast<size_t>(count));
    return E_SUCCESS;
}

result String::Replace(const String& oldText, const String& newText) { return Replace(oldText, newText, 0); }

result String::Replace(const String& oldText, const String& newText, int startIndex)
{
    // An empty search text would match at every position, so the loop below could go on without
    // end.
    if (oldText.IsEmpty()) return E_INVALID_ARG;
    if (startIndex < 0 || startIndex > GetLength()) return E_OUT_OF_RANGE;
    size_t pos = static_cast<size_t>(startIndex);
    while ((pos = m_s.find(oldText.m_s, pos)) != std::u16string::npos) {
        m_s.replace(pos, oldText.m_s.size(), newText.m_s);
        // Continues behind the inserted text, so a replacement that contains oldText is not
        // replaced again. Replacing "a" by "aa" in "aba" gives "aaba" with pos 2, then "aabaa"
        // with pos 5, and ends. Finding no match is still E_SUCCESS.
        pos += newText.m_s.size();
    }
    return E_SUCCESS;
}

result String::Replace(char16_t oldCh, char16_t newCh)
{
    std::replace(m_s.begin(), m_s.end(), oldCh, newCh);
    return E_SUCCESS;
}

// Translates the library's npos into index -1 with E_OBJ_NOT_FOUND for the four search methods.
static result foundAt(size_t pos, int& index)
{
    if (pos == std::u16string::npos) {
        index = -1;
        return E_OBJ_NOT_FOUND;
    }
    index = static_cast<int>(pos);
    return E_SUCCESS;
}

result String::IndexOf(char16_t ch, int startIndex, int& index) const
{
    // Set before the range check, so index is -1 after either kind of failure. A start equal to
    // the length is valid and simply finds no character.
    index = -1;
    if (startIndex < 0 || startIndex > GetLength()) return E_OUT_OF_RANGE;
    return foundAt(m_s.find(ch, static_cast<size_t>(startIndex)), index);
}

result String::IndexOf(const String& s, int startIndex, int& index) const
{
    index = -1;
    if (startIndex < 0 || startIndex > GetLength()) return E_OUT_OF_RANGE;
    return foundAt(m_s.find(s.m_s, static_cast<size_t>(startIndex)), index);
}

result String::LastIndexOf(char16_t ch, int startIndex, int& index) const
{
    index = -1;
    if (startIndex < 0 || startIndex >= GetLength()) return E_OUT_OF_RANGE;
    return foundAt(m_s.rfind(ch, static_cast<size_t>(startIndex)), index);
}

// startIndex is the last position where a match may begin, and the match itself may extend beyond
// it. In "abcabc", searching "bc" from 3 gives 1, because the later match begins at 4. Unlike
// IndexOf, a start equal to the length is refused, so an empty string gives E_OUT_OF_RANGE for
// every start.
result String::LastIndexOf(const String& s, int startIndex, int& index) const
{
    index = -1;
    if (startIndex < 0 || startIndex >= GetLength()) return E_OUT_OF_RANGE;
    return foundAt(m_s.rfind(s.m_s, static_cast<size_t>(startIndex)), index);
}

bool String::Contains(const String& s) const { return m_s.find(s.m_s) != std::u16string::npos; }

bool String::StartsWith(const String& s, int startIndex) const
{
    if (startIndex < 0 || startIndex > GetLength()) return false;
    // compare cuts its range at the end of the string, so a remainder shorter than s compares
    // unequal. An empty s matches at every valid start, the end included.
    return m_s.compare(static_cast<size_t>(startIndex), s.m_s.size(), s.m_s) == 0 &&
           static_cast<size_t>(startIndex) + s.m_s.size() <= m_s.size();
}

bool String::EndsWith(const String& s) const
{
    // The size test must come first: with a longer s the unsigned subtraction would wrap and
    // compare would throw.
    return s.m_s.size() <= m_s.size() && m_s.compare(m_s.size() - s.m_s.size(), s.m_s.size(), s.m_s) == 0;
}

result String::SubString(int startIndex, String& out) const
{
    if (startIndex < 0 || startIndex > GetLength()) return E_OUT_OF_RANGE;
    // substr builds a new string before the assignment, so out may be this same object. A start
    // equal to the length gives an empty result.
    out.m_s = m_s.substr(static_cast<size_t>(startIndex));
    return E_SUCCESS;
}

result String::SubString(int startIndex, int length, String& out) const
{
    if (startIndex < 0 || length < 0 || startIndex + length > GetLength()) return E_OUT_OF_RANGE;
    out.m_s = m_s.substr(static_cast<size_t>(startIndex), static_cast<size_t>(length));
    return E_SUCCESS;
}

// Never fails: a negative start becomes 0, a start at or past the end gives an empty string, and a
// negative length means up to the end. On "abcdef", Mid(4, 10) shortens the length to 6 - 4 = 2
// and returns "ef".
String String::Mid(int startIndex, int length) const
{
    int n = GetLength();
    if (startIndex < 0) startIndex = 0;
    if (startIndex >= n) return String();
    if (length < 0 || startIndex + length > n) length = n - startIndex;
    return String(m_s.substr(static_cast<size_t>(startIndex), static_cast<size_t>(length)));
}

void String::Trim()
{
    // Strips every unit up to U+0020 from both ends, so tabs, line breaks and other control
    // characters go too, while U+00A0 stays. The b < e bounds make a text of blanks alone end up
    // empty.
    size_t b = 0, e = m_s.size();
    while (b < e && m_s[b] <= u' ') ++b;
    while (e > b && m_s[e - 1] <= u' ') --e;
    m_s = m_s.substr(b, e - b);
}

char16_t ToLowerChar(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    // In Latin-1 the capitals from 0xC0 to 0xDE lie 32 below their small letters. 0xD7 is the
    // multiplication sign and has no case. Units above 0xFF are returned unchanged.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

static char16_t toUpperChar(char16_t c)
{
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // 0xF7 is the division sign. 0xDF and 0xFF fall outside the range because neither has a
    // one-unit capital within Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

void String::ToLower()
{
    for (auto& c : m_s) c = ToLowerChar(c);
}
void String::ToUpper()
{
    for (auto& c : m_s) c = toUpperChar(c);
}

result String::ToLowerCase(String& out) const
{
    out = *this;
    out.ToLower();
    return E_SUCCESS;
}

result String::ToUpperCase(String& out) const
{
    out = *this;
    out.ToUpper();
    return E_SUCCESS;
}

bool String::Equals(const String& s, bool caseSensitive) const
{
    if (caseSensitive) return m_s == s.m_s;
    // Folding maps one unit to one unit, so texts of different length cannot be equal. Only ASCII
    // and Latin-1 letters are folded; others must match exactly.
    if (m_s.size() != s.m_s.size()) return false;
    for (size_t i = 0; i < m_s.size(); ++i)
        if (ToLowerChar(m_s[i]) != ToLowerChar(s.m_s[i])) return false;
    return true;
}

// Orders by code unit value, not by language rules: "Z" comes before "a". Only the sign of the
// result has a meaning.
int String::CompareTo(const String& s) const { return m_s.compare(s.m_s); }

String operator+(const String& a, const String& b)
{
    String r(a);
    r.Append(b);
    return r;
}

result String::Format(int maxLength, const char* format, ...)
{
    // Cleared before the arguments are checked, so a refused call leaves the string empty.
    m_s.clear();
    if (!format || maxLength <= 0) return E_INVALID_ARG;
    va_list ap;
    va_start(ap, format);
    std::u16string out;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out.push_back(static_cast<unsigned char>(*p++));
            continue;
        }
        // Remembers the '%' so that the whole specification, such as "%05ld", can be cut out and
        // handed to snprintf.
        const char* specStart = p++;
        if (*p == '%') {
            out.push_back(u'%');
            ++p;
            continue;
        }
        while (*p && std::string_view("-+ #0").find(*p) != std::string_view::npos) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        int longs = 0;
        while (*p == 'l') {
            ++longs;
            ++p;
        }
        // A format that ends inside a specification gives conv 0 without stepping past the
        // terminator. It then reaches the default case, so "50%" comes out as "50%".
        char conv = *p ? *p++ : '\0';
        std::string spec(specStart, p);
        char buf[512];
        buf[0] = '\0';
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'c':
            // The count of 'l' picks the type read from the argument list, which must match what
            // the caller passed. char and short arguments arrive promoted to int.
            if (longs >= 2) std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, long long));
            else if (longs == 1) std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, long));
            else std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, int));
            for (const char* b = buf; *b; ++b) out.push_back(static_cast<unsigned char>(*b));
            break;
        case 'f':
        case 'e':
        case 'g':
        case 'E':
        case 'G':
            std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, double));
            for (const char* b = buf; *b; ++b) out.push_back(static_cast<unsigned char>(*b));
            break;
        case 's': {
            // Strings are copied straight to out, so the size of buf does not limit them. Bytes
            // are widened as Latin-1.
            const char* s = va_arg(ap, const char*);
            if (!s) s = "(null)";
            for (const char* b = s; *b; ++b) out.push_back(static_cast<unsigned char>(*b));
            break;
        }
        case 'S': {
            // Takes UTF-16 text ended by a zero unit; unlike 's', a null pointer adds nothing.
            const char16_t* s = va_arg(ap, const char16_t*);
            if (s) out += s;
            break;
        }
        default:
            out += String(spec.c_str()).m_s;  // unknown conversion: kept as written
            break;
        }
        // Leaves the loop, not the switch, once enough text exists. With maxLength 4, "%d-%d" and
        // 123, 45 build "123-45", and the resize below cuts it to "123-".
        if (static_cast<int>(out.size()) >= maxLength) break;
    }
    va_end(ap);
    if (static_cast<int>(out.size()) > maxLength) out.resize(static_cast<size_t>(maxLength));
    m_s = std::move(out);
    return E_SUCCESS;
}

}}  // namespace Osp::Base
