/*
 * Accepts a path only after both checks pass, so a failed Construct leaves the earlier path in
 * place; the second and third arguments are ignored.
 */
#include "platform/content/OtherContentInfo.h"

#include "platform/io/File.h"
#include "platform/io/internal/VirtualPath.h"

namespace Osp { namespace Content {

using namespace Osp::Base;

result OtherContentInfo::Construct(const String& contentPath, const String&, bool)
{
    if (!Osp::Io::isMediaPath(contentPath)) return E_INVALID_ARG;
    if (!Osp::Io::File::IsFileExist(contentPath)) return E_FILE_NOT_FOUND;
    m_path = contentPath;
    return E_SUCCESS;
}

}}  // namespace Osp::Content
