#pragma once
// Where the service's parts lie, found from the running executable, so the
// installed tree works from any prefix and the build tree works as it is:
// the helpers (the D-Bus module, the skin reader) beside the executable in a
// build, in <prefix>/lib/zim-media-service/ once installed; the resources in
// <prefix>/share/zimcontrol/res/ once installed.

#include <string>

namespace zimsvc { namespace InstallLayout {

// The running executable's folder; empty when it cannot be told.
std::string executableDir();
// Where a helper file named `name` is looked for, in order: beside the
// executable, then the installed helper folder. Empty when the folder is unknown.
std::string besideExecutable(const std::string& name);
std::string installedHelper(const std::string& name);
// The installed resource folder (holding web/, classic/, ...); empty when unknown.
std::string installedResources();

}}  // namespace zimsvc::InstallLayout
