#pragma once
// Reading MPRIS values: a track's metadata map into the text the remote shows,
// and numbers that players send with differing D-Bus types.

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <map>
#include <string>

namespace zimsvc {

using PropertyMap = std::map<std::string, sdbus::Variant>;

struct TrackInfo {
    std::string id;        // mpris:trackid, empty when not given
    std::string text;      // "Artist - Title", the title alone, or the URL's file name
    int64_t lengthUs = 0;  // mpris:length, 0 when not given
};

TrackInfo trackInfo(const PropertyMap& metadata);

// Any integer or floating type as an int64 / double; `fallback` for other types.
int64_t toInt64(const sdbus::Variant& v, int64_t fallback = 0);
double toDouble(const sdbus::Variant& v, double fallback = 0);
bool toBool(const sdbus::Variant& v, bool fallback = false);
std::string toText(const sdbus::Variant& v);  // a string or object path; else empty

// "file:///music/My%20Song.ogg" -> "My Song.ogg"
std::string fileNameOfUrl(const std::string& url);

}  // namespace zimsvc
