/*
 * Keeps typed settings in a map in memory and moves them to and from a text file with one setting
 * per line. Construct reads the whole file and hands it to load, which fills the map; the public
 * Add, Set and Get overloads forward to three templates working on that map. Changes stay in
 * memory until Save writes out the full map. The small helpers below define the file format, so
 * what Save writes and what load accepts must change together.
 */
#include "platform/app/AppRegistry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace Osp { namespace App {

using namespace Osp::Base;

namespace {

// The first '=' on a line ends the key and a newline ends the line, and keys are written without
// escaping, so a key holding one of these could not be read back.
bool validKey(const String& key)
{
    if (key.IsEmpty()) return false;
    for (char16_t c : key.Std())
        if (c == u'=' || c == u'\n' || c == u'\r') return false;
    return true;
}

// The backslash is escaped as well, so that a typed backslash followed by 'n' (written as two
// backslashes and 'n') stays distinct from a real newline.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

bool unescape(const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text is malformed.
        if (++i == s.size()) return false;
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

bool parseInt(const std::string& s, int& v)
{
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(s.c_str(), &end, 10);
    // Trailing text such as "12x" leaves end at the 'x' and is refused. The explicit range check
    // matters where long is wider than int.
    if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
    v = static_cast<int>(n);
    return true;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from the first byte not yet
        // written; a signal before any byte was taken just repeats the call.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Range is not checked here, unlike in parseInt: "1e999" is accepted as infinity.
bool parseDouble(const std::string& s, double& v)
{
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return *end == '\0';
}

// A save killed between its temporary and the rename leaves "<file>.XXXXXX"
// behind, and nothing else would ever remove it. Only those old enough that no
// save of another process can still be writing them go.
void removeStaleTemporaries(const std::string& path)
{
    namespace fs = std::filesystem;
    constexpr auto STALE_AFTER = std::chrono::minutes(1);
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".";
    std::error_code ec;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // mkstemp puts exactly six characters in place of the Xs. For "registry.txt" the prefix is
        // 13 characters long, so only names of 19 characters, the last six alphanumeric, are
        // considered.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        const auto written = fs::last_write_time(it->path(), fileEc);
        // A file whose time cannot be read, perhaps because it has just been renamed, is left
        // alone.
        if (fileEc || fs::file_time_type::clock::now() - written < STALE_AFTER) continue;
        fs::remove(it->path(), fileEc);
    }
}

}  // namespace

result AppRegistry::Construct(const std::string& realPath)
{
    // Set before anything is read, so Save has its target even when the file is missing or
    // malformed.
    m_path = realPath;
    m_values.clear();
    removeStaleTemporaries(realPath);
    std::ifstream in(realPath, std::ios::binary);
    if (!in) return E_SUCCESS;  // nothing saved yet
    std::stringstream text;
    text << in.rdbuf();
    if (!load(text.str())) {
        // load stores entries as it goes, so those read before the bad line must be dropped.
        m_values.clear();
        return E_INVALID_FORMAT;
    }
    return E_SUCCESS;
}

bool AppRegistry::load(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line.size() < 3 || line[1] != ' ') return false;
        // The search starts after the type letter and the space, and only the first '=' counts: "s
        // a=b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=', 2);
        if (eq == std::string::npos) return false;
        String key = String::FromUtf8(line.substr(2, eq - 2));
        // A key that appears twice makes the whole file malformed; neither value is preferred.
        if (!validKey(key) || m_values.count(key.Std())) return false;
        std::string raw = line.substr(eq + 1);
        switch (line[0]) {
        case 'i': {
            int v = 0;
            if (!parseInt(raw, v)) return false;
            m_values[key.Std()] = v;
            break;
        }
        case 'f': {
            double v = 0;
            if (!parseDouble(raw, v)) return false;
            m_values[key.Std()] = v;
            break;
        }
        case 's': {
            std::string v;
            if (!unescape(raw, v)) return false;
            m_values[key.Std()] = String::FromUtf8(v);
            break;
        }
        default: return false;
        }
    }
    return true;
}

// T is deduced as int, double or String, exactly the variant's alternatives, so the stored type is
// that of the overload called.
template <class T> result AppRegistry::add(const String& key, T value)
{
    if (!validKey(key)) return E_INVALID_ARG;
    if (m_values.count(key.Std())) return E_INVALID_STATE;
    m_values[key.Std()] = Value(std::move(value));
    return E_SUCCESS;
}

// Needs no validKey check: add and load are the only ways in for a new key and both check it, so a
// bad key is simply not found.
template <class T> result AppRegistry::set(const String& key, T value)
{
    auto it = m_values.find(key.Std());
    if (it == m_values.end()) return E_OBJ_NOT_FOUND;
    it->second = Value(std::move(value));
    return E_SUCCESS;
}

template <class T> result AppRegistry::get(const String& key, T& value) const
{
    auto it = m_values.find(key.Std());
    if (it == m_values.end()) return E_OBJ_NOT_FOUND;
    // The type must match exactly. A value stored as int is not converted for a caller asking for
    // a double, and the caller's variable stays unchanged on failure.
    const T* v = std::get_if<T>(&it->second);
    if (!v) return E_INVALID_FORMAT;
    value = *v;
    return E_SUCCESS;
}

result AppRegistry::Add(const String& key, int value) { return add(key, value); }
result AppRegistry::Add(const String& key, double value) { return add(key, value); }
result AppRegistry::Add(const String& key, const String& value) { return add(key, value); }
result AppRegistry::Set(const String& key, int value) { return set(key, value); }
result AppRegistry::Set(const String& key, double value) { return set(key, value); }
result AppRegistry::Set(const String& key, const String& value) { return set(key, value); }
result AppRegistry::Get(const String& key, int& value) const { return get(key, value); }
result AppRegistry::Get(const String& key, double& value) const { return get(key, value); }
result AppRegistry::Get(const String& key, String& value) const { return get(key, value); }

result AppRegistry::Remove(const String& key) { return m_values.erase(key.Std()) ? E_SUCCESS : E_OBJ_NOT_FOUND; }

result AppRegistry::Save()
{
    if (m_path.empty()) return E_INVALID_STATE;
    std::string text;
    for (const auto& [key, value] : m_values) {
        std::string k = String(key).ToUtf8();
        if (const int* i = std::get_if<int>(&value)) {
            text += "i " + k + "=" + std::to_string(*i) + "\n";
        } else if (const double* d = std::get_if<double>(&value)) {
            char buf[64];
            // 17 significant digits are enough for a double to read back as the same value; 0.1 is
            // written as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.17g", *d);
            text += "f " + k + "=" + buf + "\n";
        } else {
            text += "s " + k + "=" + escape(std::get<String>(value).ToUtf8()) + "\n";
        }
    }
    std::error_code ec;
    std::filesystem::path target(m_path);
    // The error code is not looked at: if the directory is still missing, mkstemp fails and Save
    // returns E_IO.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // A temporary name of this save's own (mkstemp), so that two savers of one
    // file never write into the same temporary; the rename makes one of them whole.
    std::string tmp = m_path + ".XXXXXX";
    // mkstemp writes the chosen name into tmp, which the rename and the clean-up then use. The
    // temporary lies beside the target, so the rename stays within one directory.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return E_IO;
    bool written = writeAll(fd, text);
    // close can report a write error that came late, so its failure also keeps the temporary from
    // replacing the file.
    if (::close(fd) != 0) written = false;
    if (!written || std::rename(tmp.c_str(), m_path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return E_IO;
    }
    ++m_saves;
    return E_SUCCESS;
}

}}  // namespace Osp::App
