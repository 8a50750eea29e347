/*
 * Answers named queries about storage, memory and battery by asking the host at each call, except
 * that the device profile can fix the battery level. The long long overload picks the source by
 * key, and the int overload calls it and clamps the result. On failure the caller's value is left
 * untouched.
 */
#include "platform/system/RuntimeInfo.h"

#include <sys/statvfs.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/device/DeviceProfile.h"
#include "platform/system/BatteryLevel.h"

namespace Osp { namespace System {

using namespace Osp::Base;

namespace {

bool freeBytes(const std::string& dir, long long& out)
{
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) {
        // The home folder may not exist yet: ask about the folder that will hold it.
        if (::statvfs(".", &st) != 0) return false;
    }
    // Counts the blocks open to unprivileged users, in fragment-size units; widening before the
    // multiplication keeps large disks from overflowing a narrower type.
    out = static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
    return true;
}

bool availableMemory(long long& out)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long long kb = 0;
        // The file gives kB, so "MemAvailable: 2048 kB" yields 2097152 bytes. Lines without a
        // number in second place fail the extraction and are passed over.
        if (fields >> name >> kb && name == "MemAvailable:") {
            out = kb * 1024;
            return true;
        }
    }
    return false;
}

// Each bound belongs to the higher level: 80 is full, 79 high, 15 low, 14 critical, 4 empty.
int levelFromPercent(int percent)
{
    if (percent >= 80) return BATTERY_FULL;
    if (percent >= 40) return BATTERY_HIGH;
    if (percent >= 15) return BATTERY_LOW;
    if (percent >= 5) return BATTERY_CRITICAL;
    return BATTERY_EMPTY;
}

bool batteryLevel(long long& out)
{
    int fromProfile = Device::profile().batteryLevel;
    // A negative profile level means none is set, and the host's batteries are tried in turn; the
    // first readable capacity wins.
    if (fromProfile >= 0) {
        out = fromProfile;
        return true;
    }
    for (const char* name : {"BAT0", "BAT1", "battery"}) {
        std::ifstream in(std::string("/sys/class/power_supply/") + name + "/capacity");
        int percent = 0;
        if (in >> percent) {
            out = levelFromPercent(percent);
            return true;
        }
    }
    // No battery: the machine runs on mains power.
    out = BATTERY_FULL;
    return true;
}

}  // namespace

result RuntimeInfo::GetValue(const String& key, long long& value)
{
    long long v = 0;
    bool ok = false;
    if (key == String("AvailableExternalStorage"))
        ok = freeBytes(Device::profile().homeDir + "/Storagecard", v) || freeBytes(Device::profile().homeDir, v);
    else if (key == String("AvailableInternalStorage")) ok = freeBytes(Device::profile().homeDir, v);
    else if (key == String("AvailableMemory")) ok = availableMemory(v);
    else if (key == String("BatteryLevel")) ok = batteryLevel(v);
    else return E_OBJ_NOT_FOUND;
    if (!ok) return E_SYSTEM;
    value = v;
    return E_SUCCESS;
}

result RuntimeInfo::GetValue(const String& key, int& value)
{
    long long v = 0;
    result r = GetValue(key, v);
    if (IsFailed(r)) return r;
    // Three GiB, 3221225472 bytes, comes back as 2147483647.
    value = v > INT_MAX ? INT_MAX : static_cast<int>(v);
    return E_SUCCESS;
}

}}  // namespace Osp::System
