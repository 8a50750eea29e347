#pragma once
// The service's settings file ($XDG_CONFIG_HOME/zim-media-service/settings):
// `key = value` lines, `#` comments. Known keys:
//   approve-all = yes|no   let every phone in, approved or not (as --approve-all)
// A missing file means the defaults; a line that is not understood is named in
// warnings() and changes nothing.

#include <string>
#include <vector>

namespace zimsvc {

struct ServiceSettings {
    bool approveAll = false;
    std::vector<std::string> warnings;

    static ServiceSettings read(const std::string& path);
};

}  // namespace zimsvc
