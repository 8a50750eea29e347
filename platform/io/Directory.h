#pragma once
// Folders of the device (device paths, see VirtualPath.h).

#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace Io {

class Directory {
public:
    // Makes the folder; with createParents also every missing folder above it.
    // E_FILE_ALREADY_EXIST when it is there already.
    static result Create(const Osp::Base::String& path, bool createParents = false);
    static bool IsDirectoryExist(const Osp::Base::String& path);
};

}}  // namespace Osp::Io
