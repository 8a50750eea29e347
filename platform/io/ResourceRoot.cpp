/*
 * Keeps the real folder behind /Res in the shared device profile, returned by copy.
 */
#include "platform/io/ResourceRoot.h"

#include "platform/device/DeviceProfile.h"

namespace Osp { namespace Io {

void setResourceRoot(const std::string& realFolder) { Device::profile().resDir = realFolder; }

std::string resourceRoot() { return Device::profile().resDir; }

}}  // namespace Osp::Io
