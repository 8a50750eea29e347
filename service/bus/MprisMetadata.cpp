/*
 * Turns loosely typed D-Bus values into plain numbers and text. The conversions look at the type
 * signature before they call get, because get throws on a type that differs, and return the
 * fallback or an empty string for what they cannot take. trackInfo builds on them and on
 * fileNameOfUrl, so an odd or absent metadata entry leaves a default behind instead of an error.
 */
#include "service/bus/MprisMetadata.h"

#include <algorithm>
#include <vector>

namespace zimsvc {

int64_t toInt64(const sdbus::Variant& v, int64_t fallback)
{
    if (v.isEmpty()) return fallback;
    std::string type = v.peekValueType();
    if (type == "x") return v.get<int64_t>();
    if (type == "t") return static_cast<int64_t>(v.get<uint64_t>());
    if (type == "i") return v.get<int32_t>();
    if (type == "u") return v.get<uint32_t>();
    if (type == "d") {
        double d = v.get<double>();
        // Casting a double outside the int64 range is undefined, so the limits stay just inside it
        // (about 9.22e18). NaN fails both comparisons and gives the fallback too.
        return d >= -9.2e18 && d <= 9.2e18 ? static_cast<int64_t>(d) : fallback;
    }
    return fallback;
}

double toDouble(const sdbus::Variant& v, double fallback)
{
    if (v.isEmpty()) return fallback;
    if (v.peekValueType() == "d") return v.get<double>();
    std::string type = v.peekValueType();
    if (type == "x" || type == "t" || type == "i" || type == "u") return static_cast<double>(toInt64(v));
    return fallback;
}

bool toBool(const sdbus::Variant& v, bool fallback)
{
    return !v.isEmpty() && v.peekValueType() == "b" ? v.get<bool>() : fallback;
}

std::string toText(const sdbus::Variant& v)
{
    if (v.isEmpty()) return {};
    std::string type = v.peekValueType();
    if (type == "s") return v.get<std::string>();
    if (type == "o") return v.get<sdbus::ObjectPath>();
    return {};
}

std::string fileNameOfUrl(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    while (!path.empty() && path.back() == '/') path.pop_back();
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole path is the name.
    // Cutting comes before decoding, so a %2F in the name does not split it.
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        // %20 becomes 2 * 16 + 0 = 32, a space; a % without two hex digits after it is copied as
        // it stands.
        if (name[i] == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
            out += static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

TrackInfo trackInfo(const PropertyMap& metadata)
{
    auto find = [&](const char* key) -> const sdbus::Variant* {
        auto it = metadata.find(key);
        return it == metadata.end() ? nullptr : &it->second;
    };
    TrackInfo info;
    if (const sdbus::Variant* v = find("mpris:trackid")) info.id = toText(*v);
    if (const sdbus::Variant* v = find("mpris:length")) info.lengthUs = std::max<int64_t>(0, toInt64(*v));

    std::string artist;
    if (const sdbus::Variant* v = find("xesam:artist")) {
        if (!v->isEmpty() && v->peekValueType() == "as") {
            for (const std::string& a : v->get<std::vector<std::string>>()) {
                // Skipping empty names keeps stray commas out: "A", "", "B" becomes "A, B".
                if (a.empty()) continue;
                artist += (artist.empty() ? "" : ", ") + a;
            }
        } else {
            artist = toText(*v);  // some players send one plain string
        }
    }
    std::string title;
    if (const sdbus::Variant* v = find("xesam:title")) title = toText(*v);
    if (title.empty())
        if (const sdbus::Variant* v = find("xesam:url")) title = fileNameOfUrl(toText(*v));
    // An artist with neither title nor URL name gives an empty text.
    info.text = !artist.empty() && !title.empty() ? artist + " - " + title : title;
    return info;
}

}  // namespace zimsvc
