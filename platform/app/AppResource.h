#pragma once
// The application's string resources: "key=value" lines of UTF-8 text,
// '#' comment lines and blank lines ignored, keys trimmed.

#include <map>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace App {

class AppResource : public Osp::Base::Object {
public:
    // Loads the file; E_FILE_NOT_FOUND leaves the resources empty.
    result Construct(const std::string& realPath);
    // E_OBJ_NOT_FOUND when the key is missing (value unchanged).
    result GetString(const Osp::Base::String& key, Osp::Base::String& value) const;
    int GetCount() const { return static_cast<int>(m_strings.size()); }

private:
    std::map<std::u16string, Osp::Base::String> m_strings;
};

}}  // namespace Osp::App
