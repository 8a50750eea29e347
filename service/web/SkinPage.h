#pragma once
// The remote's skin file read for the web page: the framework's own skin
// loader builds the screen (so the page and the phone see the same objects),
// and the screen is described as JSON the page lays itself out from, with the
// images it names given short URLs ("img/3.png") and read into memory, so the
// server hands out the skin's files and nothing else.

#include <string>
#include <vector>

namespace zimsvc {

class SkinPage {
public:
    struct Image {
        std::string url;   // "img/0.png"
        std::string file;  // on this machine
        std::string type;  // "image/png"
        std::string bytes;
    };

    // Reads the skin; `resDir` is what its "/Res/..." paths mean. False, with
    // error(), when the file cannot be read or holds no objects. An image that
    // cannot be read is left out (the page draws nothing for it, as the phone).
    bool load(const std::string& skinFile, const std::string& resDir);

    const std::string& json() const { return m_json; }
    const std::vector<Image>& images() const { return m_images; }
    const Image* image(const std::string& url) const;
    const std::string& error() const { return m_error; }

private:
    std::string imageUrl(const std::string& devicePath);

    std::string m_json;
    std::vector<Image> m_images;
    std::string m_error;
};

}  // namespace zimsvc
