/*
 * Wraps strtol and strtod so that a parse counts only when it uses the text to its end, and the
 * caller's value is left untouched on failure.
 */
#include "service/base/StrictNumber.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace zimsvc {

bool parseInt(const std::string& text, int& value)
{
    // strtol skips leading blanks by itself, so they have to be refused beforehand.
    if (text.empty() || text.size() > 32 || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // Where long is wider than int, 3000000000 parses without an error and only the range test
    // refuses it.
    if (errno || *end || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool parseDouble(const std::string& text, double& value)
{
    if (text.empty() || text.size() > 64 || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // strtod accepts the words "inf" and "nan", which isfinite() turns away.
    if (errno || *end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace zimsvc
