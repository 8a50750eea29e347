#pragma once
// JSON text for what the programs write out for machines (the screen dump, the
// skin description for the web page): one quoting, the standard escapes.

#include <string>
#include <string_view>

namespace bJson {

// `utf8` in double quotes: " and \ escaped, line breaks and tabs as \n \r \t,
// other control bytes as \u00XX; every other byte as it is (UTF-8 stays UTF-8).
std::string quoted(std::string_view utf8);

}  // namespace bJson
