// The skin as the web page gets it: the framework's loader (in the skin
// reader program) reads the same file the phone reads, and the page is told
// every object with its images.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "protocol/MediaWords.h"
#include "remote/RemoteSkin.h"
#include "remote/myForm.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSlider.h"
#include "service/web/SkinPage.h"
#include "tests/support/DeviceTest.h"

namespace fs = std::filesystem;
using zimsvc::SkinPage;

namespace {

// Loads skin text files through SkinPage with its default helper program, then parses the JSON the
// page would get and compares objects, images and constants with expected values. A load has to
// come first in a test, because json(), words(), images() and error() are read for what that load
// left behind. Some tests take the repository's classic skin. The others write a small skin into
// the fixture's scratch folder, to try odd lines, links and failures.
class SkinPageTest : public zimtest::DeviceTest {
protected:
    // Uses EXPECT because the ASSERT macros return void and cannot stand in a function with a
    // result. A failed load is therefore recorded, and the parse after it still runs and throws if
    // the text is not JSON.
    nlohmann::json loadShipped()
    {
        const fs::path res = fs::path(ZIM_SOURCE_DIR) / "res";
        EXPECT_TRUE(page.load((res / "classic/skin.txt").string(), res.string(), SkinPage::defaultHelper()))
            << page.error();
        return nlohmann::json::parse(page.json());
    }
    // Searches the objects in order and returns null if none has the id. The pointer leads into
    // the caller's JSON, so that JSON must outlive it. The skin is const here, and reading an
    // absent key of a const object is undefined, so "objects" and "id" must exist.
    const nlohmann::json* object(const nlohmann::json& skin, int id)
    {
        for (const nlohmann::json& o : skin["objects"])
            if (o["id"] == id) return &o;
        return nullptr;
    }
    SkinPage page;
};

}  // namespace

TEST_F(SkinPageTest, ShippedSkinGivesEveryObjectWithItsPlaceAndLooks)
{
    nlohmann::json skin = loadShipped();
    EXPECT_EQ(skin["width"], 480);
    EXPECT_EQ(skin["height"], 800);
    ASSERT_EQ(skin["objects"].size(), 15u);

    const nlohmann::json* play = object(skin, 10);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ((*play)["kind"], "button");
    EXPECT_EQ((*play)["x"], 240);
    EXPECT_EQ((*play)["y"], 304);
    // The array keeps a slot for each button state, so a state without an image is null at its own
    // index and the later indices do not shift.
    ASSERT_EQ((*play)["images"].size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE((*play)["images"][i].is_string()) << i;
    EXPECT_TRUE((*play)["images"][4].is_null()) << "no disabled image in the skin";

    EXPECT_EQ((*object(skin, 12))["longPressId"], 14) << "holding next repeats ffw";

    const nlohmann::json* volume = object(skin, 21);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ((*volume)["kind"], "slider");
    EXPECT_EQ((*volume)["moveX"], 228);
    EXPECT_TRUE((*volume)["fill"].is_string());

    const nlohmann::json* title = object(skin, 101);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ((*title)["color"], "#ffffff");
    EXPECT_EQ((*title)["fontSize"], 24);
    // The values share no bits: 5 | 0x20 is 37, and the page can still separate the flag from the
    // alignment.
    EXPECT_EQ((*title)["align"], 5 | 0x20) << "centred lines come with a centred block";

    const nlohmann::json* list = object(skin, 200);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ((*list)["capacity"], 10);
    EXPECT_EQ((*list)["currentBgColor"], "#1e6b63");
    EXPECT_TRUE((*list)["bgColor"].is_null()) << "a background of 0 is not drawn";
}

TEST_F(SkinPageTest, ImagesAreTheSkinsFilesUnderShortNamesEachOnce)
{
    nlohmann::json skin = loadShipped();
    // 31 files in the skin's folder besides the skin itself, each named once.
    EXPECT_EQ(page.images().size(), 31u);
    // The name comes from the JSON and goes back in as the key, which is the same round trip a
    // browser makes for its images.
    const SkinPage::Image* background = page.image(skin["background"]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->type, "image/png");
    // A PNG file starts with the byte 0x89 and then the letters PNG, so the comparison begins at
    // index 1.
    EXPECT_EQ(background->bytes.substr(1, 3), "PNG");
    // Seen from the skin's own folder this path leads to the skin file, so a lookup that opened
    // paths instead of known names would find something here.
    EXPECT_EQ(page.image("../classic/skin.txt"), nullptr);
    EXPECT_EQ(page.image("img/999.png"), nullptr);
}

TEST_F(SkinPageTest, MissingImagesAndOddLinesAsThePhoneReadsThem)
{
    // The folder must be called "res/odd" under scratch: the skin's paths begin with /Res/, and
    // that prefix stands for the resource folder given to load(), whatever its case.
    const fs::path dir = scratch / "res" / "odd";
    fs::create_directories(dir);
    fs::copy_file(fs::path(ZIM_SOURCE_DIR) / "res/classic/play.png", dir / "play.png");
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before load() has the helper read it. The four lines mix separators and upper and lower
    // case, and the remark yields no object, which leaves three.
    std::ofstream(dir / "skin.txt") << "remark, not an object\n"
                                    << "BUTTON; PLAY; 0; 10; 20; /Res/odd/play.png; /Res/odd/gone.png\n"
                                    << "text, text_title, 1, 2, 3, 4, x, \"quoted\"\n"
                                    << "slider, 77, 5, 6, 100, 0, /Res/odd/none.png";
    ASSERT_TRUE(page.load((dir / "skin.txt").string(), (scratch / "res").string(), SkinPage::defaultHelper()))
        << page.error();
    nlohmann::json skin = nlohmann::json::parse(page.json());
    ASSERT_EQ(skin["objects"].size(), 3u);
    // The skin names this object PLAY, which reads as id 10; the slider below gives its id as the
    // plain number 77.
    EXPECT_EQ(skin["objects"][0]["id"], 10);
    EXPECT_TRUE(skin["objects"][0]["images"][0].is_string());
    EXPECT_TRUE(skin["objects"][0]["images"][1].is_null()) << "a missing image is no image";
    EXPECT_EQ(skin["objects"][1]["text"], "quoted");
    // The sixth field after the kind is "x", no alignment, so 1 is taken and the flag added: 1 |
    // 0x20 is 33.
    EXPECT_EQ(skin["objects"][1]["align"], 1 | 0x20) << "an align that does not decode is 1";
    EXPECT_EQ(skin["objects"][2]["id"], 77) << "the last line counts without its line feed";
    EXPECT_TRUE(skin["background"].is_null());
}

TEST_F(SkinPageTest, ImagesLinkedOutOfTheResourceFolderAreNotServed)
{
    const fs::path dir = scratch / "res" / "links";
    fs::create_directories(dir);
    const fs::path png = fs::path(ZIM_SOURCE_DIR) / "res/classic/play.png";
    fs::copy_file(png, dir / "play.png");
    // A copy of the same valid picture, so its place is the only thing that can get it refused.
    fs::copy_file(png, scratch / "secret.png");  // outside the resource folder
    fs::create_symlink("play.png", dir / "inside.png");
    fs::create_symlink(scratch / "secret.png", dir / "outside.png");
    // A relative link is resolved from the folder it lies in: from res/links, two steps up reach
    // the scratch folder and its secret.png. The link above reaches the same file by its full
    // path.
    fs::create_symlink("../../secret.png", dir / "relative.png");
    std::ofstream(dir / "skin.txt") << "BUTTON; PLAY; 0; 10; 20; /Res/links/play.png; /Res/links/inside.png; "
                                       "/Res/links/outside.png; /Res/links/relative.png\n";
    ASSERT_TRUE(page.load((dir / "skin.txt").string(), (scratch / "res").string(), SkinPage::defaultHelper()))
        << page.error();
    nlohmann::json skin = nlohmann::json::parse(page.json());
    ASSERT_EQ(skin["objects"].size(), 1u);
    const nlohmann::json& images = skin["objects"][0]["images"];
    // Links get a name in the JSON wherever they lead; the refusal shows only when the image is
    // asked for. The check must end the test on failure, because a null cannot be converted to the
    // string that image() takes.
    ASSERT_TRUE(images[0].is_string() && images[1].is_string() && images[2].is_string() && images[3].is_string())
        << images;
    EXPECT_NE(page.image(images[0]), nullptr);
    EXPECT_NE(page.image(images[1]), nullptr) << "a link that stays in the folder is fine";
    EXPECT_EQ(page.image(images[2]), nullptr) << "a link out of the folder is not followed";
    EXPECT_EQ(page.image(images[3]), nullptr) << "nor one that climbs out";
}

TEST_F(SkinPageTest, UnusableSkinsSayWhy)
{
    EXPECT_FALSE(page.load((scratch / "none.txt").string(), scratch.string(), SkinPage::defaultHelper()));
    EXPECT_NE(page.error().find("missing"), std::string::npos) << page.error();
    std::ofstream(scratch / "empty.txt") << "# nothing\n";
    // The same page object is loaded again after a failure, so the new reason has to replace the
    // earlier one.
    EXPECT_FALSE(page.load((scratch / "empty.txt").string(), scratch.string(), SkinPage::defaultHelper()));
    EXPECT_NE(page.error().find("no screen objects"), std::string::npos) << page.error();
}

// The page's constants come from the phone's own headers through the skin
// reader, so a changed C++ constant changes the page with the next build.
TEST_F(SkinPageTest, ThePageGetsThePhonesWordsAndConstants)
{
    // Called for the load alone; the returned JSON is not needed here.
    loadShipped();
    // With exceptions off, bad text gives a discarded value that is not an object, so the next
    // check fails and prints the text instead of the parse throwing.
    const nlohmann::json words = nlohmann::json::parse(page.words(), nullptr, false);
    ASSERT_TRUE(words.is_object()) << page.words();
    EXPECT_EQ(words["HOLD_REPEAT_MS"], bScreenButton::HOLD_REPEAT_MS);
    EXPECT_EQ(words["SLIDER_HOLD_MS"], bScreenSlider::HOLD_MS);
    EXPECT_EQ(words["SLIDER_REFUSE_MS"], bScreenSlider::REFUSE_WINDOW_MS);
    EXPECT_EQ(words["ROW_HEIGHT"], static_cast<int>(bScreenList::ROW_HEIGHT));
    EXPECT_EQ(words["TICK_MS"], myForm::TICK_MS);
    for (const MediaWords::Word& w : MediaWords::WORDS)
        EXPECT_EQ(words["WORD"][MediaWords::NAMES[w.id]], std::string(w.text)) << w.text;
    EXPECT_EQ(words["ARGUMENT"]["media.shuffle"], "integer");
    EXPECT_EQ(words["ARGUMENT"]["media.volume"], "number");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. A
    // command may carry an argument after its word, as "media.add_pos -6" does below.
    for (const RemoteSkin::ButtonCommand& c : RemoteSkin::BUTTON_COMMANDS)
        EXPECT_EQ(
            words["COMMANDS"][std::to_string(c.id)].get<std::string>().rfind(std::string(MediaWords::text(c.word)), 0),
            0u)
            << c.id;
    EXPECT_EQ(words["COMMANDS"][std::to_string(RemoteSkin::ID_REV)], "media.add_pos -6");
    EXPECT_EQ(words["ID"]["PLAYLIST"], RemoteSkin::ID_PLAYLIST);
}
