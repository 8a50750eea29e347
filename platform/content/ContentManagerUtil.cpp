/*
 * Copies a file into the media area, checking both paths before it touches any folder.
 */
#include "platform/content/ContentManagerUtil.h"

#include "platform/io/Directory.h"
#include "platform/io/File.h"
#include "platform/io/internal/VirtualPath.h"

namespace Osp { namespace Content {

using namespace Osp::Base;
using Osp::Io::Directory;
using Osp::Io::File;

result ContentManagerUtil::CopyToMediaDirectory(const String& srcContentPath, const String& destMediaPath)
{
    if (!Osp::Io::isMediaPath(destMediaPath)) return E_INVALID_ARG;
    if (!File::IsFileExist(srcContentPath)) return E_FILE_NOT_FOUND;
    if (File::IsFileExist(destMediaPath)) return E_FILE_ALREADY_EXIST;
    int slash = -1;
    destMediaPath.LastIndexOf(u'/', destMediaPath.GetLength() - 1, slash);
    // A slash at index 0, or none, leaves no parent folder to create; "/Media/a/b.png" asks for
    // "/Media/a".
    if (slash > 0) {
        result r = Directory::Create(destMediaPath.Mid(0, slash), true);
        // A folder that is already there is the usual case, not a failure.
        if (r != E_SUCCESS && r != E_FILE_ALREADY_EXIST) return r;
    }
    return File::Copy(srcContentPath, destMediaPath, true);
}

}}  // namespace Osp::Content
