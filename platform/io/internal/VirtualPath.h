#pragma once
// The device's virtual file system. /Res is the resource folder and /Home the
// per-user data folder of the device profile; /Storagecard and /Media are the
// media folders under home. The first component matches without regard to
// case; a ".." that would climb out of its root is refused. Any other path is
// a host path and is used as it is.

#include <string>

#include "platform/base/String.h"

namespace Osp { namespace Io {

// The host path (UTF-8) behind a device path. False for an empty path and for
// a path that leaves its root.
bool toRealPath(const Osp::Base::String& path, std::string& realUtf8Path);

// True when the path lies under /Storagecard/Media or /Media (any letter case).
bool isMediaPath(const Osp::Base::String& path);

}}  // namespace Osp::Io
