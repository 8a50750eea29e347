/*
 * Creates directories and tests for them on the host file system, after translating the platform
 * path to a real one. A path that cannot be translated is an invalid argument to Create and simply
 * absent to IsDirectoryExist.
 */
#include "platform/io/Directory.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>

#include "platform/io/internal/VirtualPath.h"

namespace Osp { namespace Io {

using namespace Osp::Base;

namespace {

// stat follows symbolic links, so a link to a directory counts; any failure reads as false.
bool isDir(const std::string& real)
{
    struct stat st;
    return ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

result makeOne(const std::string& real)
{
    if (::mkdir(real.c_str(), 0755) == 0) return E_SUCCESS;
    // The name is taken: a directory there is reported as existing, anything else as a bad
    // argument.
    if (errno == EEXIST) return isDir(real) ? E_FILE_ALREADY_EXIST : E_INVALID_ARG;
    if (errno == ENOENT || errno == ENOTDIR) return E_FILE_NOT_FOUND;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return E_ILLEGAL_ACCESS;
    return E_IO;
}

}  // namespace

result Directory::Create(const String& path, bool createParents)
{
    std::string real;
    if (!toRealPath(path, real)) return E_INVALID_ARG;
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    if (!createParents) return makeOne(real);
    if (isDir(real)) return E_FILE_ALREADY_EXIST;
    // Every prefix ending before a '/' is made in turn; those already there are fine.
    for (size_t i = 1; i < real.size(); ++i) {
        // For /a/b/c this makes /a and /a/b, leaving the last part to the final call.
        if (real[i] != '/') continue;
        std::string prefix = real.substr(0, i);
        if (isDir(prefix)) continue;
        result r = makeOne(prefix);
        // Another process may create the prefix after the isDir test, so that result is accepted.
        // On other errors the parents already made stay.
        if (r != E_SUCCESS && r != E_FILE_ALREADY_EXIST) return r;
    }
    return makeOne(real);
}

bool Directory::IsDirectoryExist(const String& path)
{
    std::string real;
    return toRealPath(path, real) && isDir(real);
}

}}  // namespace Osp::Io
