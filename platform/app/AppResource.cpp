/*
 * Reads a key=value text file into a map and answers exact-key lookups from it; unusable lines are
 * skipped, not treated as errors.
 */
#include "platform/app/AppResource.h"

#include <fstream>
#include <sstream>

namespace Osp { namespace App {

using namespace Osp::Base;

result AppResource::Construct(const std::string& realPath)
{
    m_strings.clear();
    std::ifstream in(realPath, std::ios::binary);
    if (!in) return E_FILE_NOT_FOUND;
    std::string line;
    while (std::getline(in, line)) {
        // Drops the '\r' that a file with CRLF line ends leaves behind.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t eq = line.find('=', start);
        if (eq == std::string::npos) continue;  // not a key=value line: skipped
        String key = String::FromUtf8(std::string_view(line).substr(start, eq - start));
        key.Trim();
        if (key.IsEmpty()) continue;
        // The value is kept untrimmed, so "a = b" gives " b"; a repeated key takes its last value.
        m_strings[key.Std()] = String::FromUtf8(std::string_view(line).substr(eq + 1));
    }
    return E_SUCCESS;
}

result AppResource::GetString(const String& key, String& value) const
{
    auto it = m_strings.find(key.Std());
    if (it == m_strings.end()) return E_OBJ_NOT_FOUND;
    value = it->second;
    return E_SUCCESS;
}

}}  // namespace Osp::App
