/*
 * Looks up tap coordinates in the skin file of the source tree, and object lines in a screen dump.
 * Both lookups scan line by line and give an empty result when nothing matches.
 */
#include "tests/support/SkinPlaces.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace zimtest {

SkinPlace placeOf(const std::string& keyword, const std::string& name)
{
    std::ifstream in(fs::path(ZIM_SOURCE_DIR) / "res/classic/skin.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ',')) {
            field.erase(0, field.find_first_not_of(' '));
            f.push_back(field);
        }
        if (f.size() < 6 || f[0] != keyword || f[1] != name) continue;
        // Buttons carry their position one field later than other objects and have no travel,
        // hence the 0.
        if (keyword == "button") return {std::stoi(f[3]), std::stoi(f[4]), 0};
        return {std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
    }
    return {};
}

std::string dumpLine(const std::string& dump, int id)
{
    // The comma ends the number, so id 1 doesn't match "id": 12.
    std::string key = "\"id\": " + std::to_string(id) + ",";
    std::stringstream ss(dump);
    std::string line, found;
    while (std::getline(ss, line))
        if (line.find(key) != std::string::npos) found = line;
    return found;
}

}  // namespace zimtest
