#pragma once
// Where the virtual "/Res" folder lies on the real disk. The launcher sets it
// from --res; a tool that runs without the launcher (the service's skin
// reader) sets it here, before the first path below /Res is opened.

#include <string>

namespace Osp { namespace Io {

void setResourceRoot(const std::string& realFolder);
std::string resourceRoot();

}}  // namespace Osp::Io
