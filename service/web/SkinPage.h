#pragma once
// The remote's skin as the web page gets it: read by the framework's own skin
// loader in a helper program (zim-media-service-skin, so the service never
// maps the framework's graphics and display libraries), which tells the
// objects as JSON the page lays itself out from, and the images it names
// under short URLs ("img/3.png"). The images are read into memory here: the
// server hands out the skin's files and nothing else.

#include <string>
#include <vector>

namespace zimsvc {

class SkinPage {
public:
    struct Image {
        std::string url;   // "img/0.png"
        std::string type;  // "image/png"
        std::string bytes;
    };

    // Where the helper is for this program: beside it (a build folder), or
    // where installing puts it.
    static std::string defaultHelper();

    // Reads the skin; `resDir` is what its "/Res/..." paths mean. False, with
    // error(), when the skin cannot be used. An image that cannot be read is
    // left out (the page draws nothing for it, as the phone), and so is one
    // that is not a file under `resDir` (a symbolic link out of it, say).
    bool load(const std::string& skinFile, const std::string& resDir, const std::string& helper);

    const std::string& json() const { return m_json; }
    // The phone's words and constants for the page, as JSON (served as words.js).
    const std::string& words() const { return m_words; }
    const std::vector<Image>& images() const { return m_images; }
    const Image* image(const std::string& url) const;
    const std::string& error() const { return m_error; }

    static constexpr size_t MAX_IMAGE_BYTES = 256 * 1024;  // bigger is no skin image
    static constexpr size_t MAX_OUTPUT = 1024 * 1024;

private:
    std::string m_json;
    std::string m_words;
    std::vector<Image> m_images;
    std::string m_error;
};

}  // namespace zimsvc
