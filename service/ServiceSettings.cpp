/*
 * Reads the settings line by line into a fresh object: each line is trimmed, split at its first
 * `=`, and then either sets a field or adds a warning with path and line number. Where a key is
 * repeated, the last valid line wins.
 */
#include "service/ServiceSettings.h"

#include <fstream>

#include "service/base/DisplayText.h"

namespace zimsvc {

namespace {

std::string trimmed(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

ServiceSettings ServiceSettings::read(const std::string& path)
{
    ServiceSettings settings;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (in && std::getline(in, line)) {
        ++number;
        std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        // Without `=` the whole line is the key and the value is empty, so a bare "approve-all"
        // gets the yes-or-no warning.
        size_t eq = text.find('=');
        std::string key = eq == std::string::npos ? text : trimmed(text.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : trimmed(text.substr(eq + 1));
        std::string where = path + ":" + std::to_string(number) + ": ";
        if (key == "approve-all" && (value == "yes" || value == "no")) settings.approveAll = value == "yes";
        else if (key == "approve-all") settings.warnings.push_back(where + "approve-all wants yes or no");
        else settings.warnings.push_back(where + "unknown setting \"" + DisplayText::safe(key) + "\"");
    }
    return settings;
}

}  // namespace zimsvc
