#pragma once
// What the media library records about a file of no particular kind. Here it
// only checks that the file lies in the media area and exists.

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace Content {

class OtherContentInfo : public Osp::Base::Object {
public:
    result Construct(const Osp::Base::String& contentPath, const Osp::Base::String& thumbnailPath, bool setGps);
    const Osp::Base::String& GetContentPath() const { return m_path; }

private:
    Osp::Base::String m_path;
};

}}  // namespace Osp::Content
