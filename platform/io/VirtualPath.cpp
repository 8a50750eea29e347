/*
 * Maps device paths to host paths and recognises media paths. Both public functions rely on
 * splitDevicePath, which finds the root and reduces the rest to plain components; toRealPath then
 * joins these to a folder from the device profile. The work is on text alone, so the path need not
 * exist.
 */
#include "platform/io/internal/VirtualPath.h"

#include <vector>

#include "platform/device/DeviceProfile.h"

namespace Osp { namespace Io {

using Osp::Base::String;

namespace {

enum class Root { NONE, RES, HOME, STORAGECARD, MEDIA };

Root rootOf(const std::string& first)
{
    std::string lower;
    for (char c : first) lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    if (lower == "res") return Root::RES;
    if (lower == "home") return Root::HOME;
    if (lower == "storagecard") return Root::STORAGECARD;
    if (lower == "media") return Root::MEDIA;
    return Root::NONE;
}

// Splits an absolute device path into its root and the components below it,
// with "." dropped and ".." applied. False when ".." climbs above the root.
bool splitDevicePath(const std::string& utf8, Root& root, std::vector<std::string>& parts)
{
    root = Root::NONE;
    parts.clear();
    // A relative path has no device root; it is reported as Root::NONE with success, which
    // toRealPath takes as a host path.
    if (utf8.empty() || utf8[0] != '/') return true;
    std::vector<std::string> all;
    size_t i = 1;
    while (i <= utf8.size()) {
        size_t j = utf8.find('/', i);
        if (j == std::string::npos) j = utf8.size();
        all.push_back(utf8.substr(i, j - i));
        i = j + 1;
    }
    if (all.empty()) return true;
    root = rootOf(all[0]);
    // Leaving before the loop means that ".." in a host path is neither applied nor refused.
    if (root == Root::NONE) return true;
    for (size_t k = 1; k < all.size(); ++k) {
        const std::string& p = all[k];
        // Empty parts come from doubled or trailing slashes: "/Home//a/../b/" ends up as the
        // single component "b".
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            // "/Home/a/../../b" fails here: the first ".." removes "a", the second finds nothing
            // left.
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    return true;
}

// Just a is folded to lower case, so b must be given in lower case.
bool equalsNoCase(const std::string& a, const char* b)
{
    size_t n = 0;
    for (; b[n]; ++n) {
        if (n >= a.size()) return false;
        char c = a[n];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[n]) return false;
    }
    return n == a.size();
}

}  // namespace

bool toRealPath(const String& path, std::string& realUtf8Path)
{
    std::string utf8 = path.ToUtf8();
    if (utf8.empty()) return false;
    Root root;
    std::vector<std::string> parts;
    if (!splitDevicePath(utf8, root, parts)) return false;
    if (root == Root::NONE) {
        realUtf8Path = utf8;
        return true;
    }
    const Osp::Device::DeviceProfile& p = Osp::Device::profile();
    // STORAGECARD and MEDIA start from homeDir as well and get their subfolder appended next.
    std::string out = root == Root::RES ? p.resDir : p.homeDir;
    if (root == Root::STORAGECARD) out.append("/Storagecard");
    else if (root == Root::MEDIA) out.append("/Media");
    // Without this an empty profile folder would turn "/Res/a" into "/a" at the host's root, and
    // out.back() below would be called on an empty string.
    if (out.empty()) out.push_back('.');
    for (const std::string& part : parts) {
        if (out.back() != '/') out.push_back('/');
        out += part;
    }
    realUtf8Path = out;
    return true;
}

bool isMediaPath(const String& path)
{
    Root root;
    std::vector<std::string> parts;
    if (!splitDevicePath(path.ToUtf8(), root, parts)) return false;
    // The media folder itself does not count, only something below it; the same goes for the two
    // components asked of /Storagecard.
    if (root == Root::MEDIA) return !parts.empty();
    if (root == Root::STORAGECARD) return parts.size() >= 2 && equalsNoCase(parts[0], "media");
    return false;
}

}}  // namespace Osp::Io
