#pragma once
// The public media area: copies into /Storagecard/Media and /Media, with the
// folders made as needed.

#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace Content {

class ContentManagerUtil {
public:
    // E_FILE_ALREADY_EXIST when the target is there already; E_INVALID_ARG for
    // a target outside the media folders; E_FILE_NOT_FOUND without a source.
    static result CopyToMediaDirectory(const Osp::Base::String& srcContentPath, const Osp::Base::String& destMediaPath);
};

}}  // namespace Osp::Content
