#pragma once
// The application's settings: typed values (int, double, string) under string
// keys, kept in a text file and written atomically (temporary file, then
// rename). File lines are "i key=value", "f key=value" or "s key=value";
// strings escape backslash, newline and carriage return. A file with any
// malformed line loads as an empty registry.

#include <map>
#include <string>
#include <variant>

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace App {

class AppRegistry : public Osp::Base::Object {
public:
    // Loads the file (a missing file is an empty registry) and saves there.
    // E_INVALID_FORMAT when the file was malformed (the registry is then empty).
    result Construct(const std::string& realPath);

    // E_OBJ_NOT_FOUND for a missing key; E_INVALID_ARG for an empty key or
    // one with '=' or a line break; Add gives E_INVALID_STATE for a key that exists.
    result Add(const Osp::Base::String& key, int value);
    result Add(const Osp::Base::String& key, double value);
    result Add(const Osp::Base::String& key, const Osp::Base::String& value);
    // Replaces the value (and its type) of a key that exists.
    result Set(const Osp::Base::String& key, int value);
    result Set(const Osp::Base::String& key, double value);
    result Set(const Osp::Base::String& key, const Osp::Base::String& value);
    // E_INVALID_FORMAT when the key holds another type.
    result Get(const Osp::Base::String& key, int& value) const;
    result Get(const Osp::Base::String& key, double& value) const;
    result Get(const Osp::Base::String& key, Osp::Base::String& value) const;
    result Remove(const Osp::Base::String& key);
    // E_INVALID_STATE before Construct, E_IO when the file cannot be written.
    result Save();

    int GetCount() const { return static_cast<int>(m_values.size()); }
    int GetSaveCount() const { return m_saves; }  // successful saves, for diagnosis

private:
    using Value = std::variant<int, double, Osp::Base::String>;
    template <class T> result add(const Osp::Base::String& key, T value);
    template <class T> result set(const Osp::Base::String& key, T value);
    template <class T> result get(const Osp::Base::String& key, T& value) const;
    bool load(const std::string& text);

    std::map<std::u16string, Value> m_values;
    std::string m_path;
    int m_saves = 0;
};

}}  // namespace Osp::App
