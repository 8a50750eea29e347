// The platform file layer under bFile: virtual paths, file modes, copies,
// folders and the media area.

#include "platform/base/ByteBuffer.h"
#include "platform/content/ContentManagerUtil.h"
#include "platform/content/OtherContentInfo.h"
#include "platform/io/Directory.h"
#include "platform/io/File.h"
#include "platform/io/Utf8Text.h"
#include "platform/io/internal/VirtualPath.h"
#include "tests/util/FileFixture.h"

using namespace Osp::Base;
using namespace Osp::Io;
using Osp::Content::ContentManagerUtil;

namespace {

// Adds nothing to the fixture; the separate type gives these tests a suite name of their own.
class FilePlatformTest : public zimtest::FileFixture {};

TEST_F(FilePlatformTest, VirtualPathsMapOntoTheProfileFolders)
{
    const std::string res = (m_root / "res").string(), home = (m_root / "home").string();
    // Dot segments are resolved below the root. /Res/a/../b/./c loses "a" and the dot and becomes
    // res/b/c, while /Home/a/../../x takes one step up more than it went down and is refused.
    struct {
        const char16_t* path;
        bool ok;
        std::string real;
    } cases[] = {
        {u"/Res/classic/skin.txt", true, res + "/classic/skin.txt"},
        {u"/res/Classic/Skin.txt", true, res + "/Classic/Skin.txt"},  // only the root ignores case
        {u"/RES", true, res},
        {u"/Home/registry.txt", true, home + "/registry.txt"},
        {u"/Storagecard/Media/a.jpg", true, home + "/Storagecard/Media/a.jpg"},
        {u"/media/Others/b.jpg", true, home + "/Media/Others/b.jpg"},
        {u"/Res/a/../b/./c", true, res + "/b/c"},
        {u"/Res/../etc/passwd", false, ""},
        {u"/Home/a/../../x", false, ""},
        {u"/tmp/x/../y", true, "/tmp/x/../y"},  // host paths are used as they are
        {u"relative/file", true, "relative/file"},
        {u"", false, ""},
    };
    for (auto& c : cases) {
        // The marker shows that a refused path leaves the output string untouched.
        std::string real = "unchanged";
        EXPECT_EQ(toRealPath(String(c.path), real), c.ok) << String(c.path).ToUtf8();
        EXPECT_EQ(real, c.ok ? c.real : "unchanged") << String(c.path).ToUtf8();
    }
    // The check ignores case, resolves dots first (/Storagecard/Media/../x is really
    // /Storagecard/x) and wants something below the folder, so /Media alone doesn't count.
    EXPECT_TRUE(isMediaPath(String(u"/STORAGECARD/media/x")));
    EXPECT_FALSE(isMediaPath(String(u"/Storagecard/Media/../x")));
    EXPECT_FALSE(isMediaPath(String(u"/Media")));
}

TEST_F(FilePlatformTest, FileModesAndReads)
{
    // One object is constructed again and again: a failed attempt leaves it usable for the next,
    // but not open, as the Read below shows.
    File f;
    EXPECT_EQ(f.Construct(String(u"/Home/x"), "r"), E_FILE_NOT_FOUND);
    EXPECT_EQ(f.Construct(String(u"/Home/x"), "r+"), E_FILE_NOT_FOUND);
    EXPECT_EQ(f.Construct(String(u"/Home/x"), "rw"), E_INVALID_ARG);
    EXPECT_EQ(f.Construct(String(u"/Home"), "r"), E_INVALID_ARG);  // a folder
    EXPECT_EQ(f.Construct(String(u"/Res/../x"), "w"), E_INVALID_ARG);
    EXPECT_EQ(f.Read(nullptr, 0), 0);
    // Read gives 0 both for a file that isn't open and at the end of the data; only the last
    // result tells the two apart.
    EXPECT_EQ(GetLastResult(), E_INVALID_STATE);

    // The third argument makes the missing folders deep/er on the way.
    ASSERT_EQ(f.Construct(String(u"/Home/deep/er/x"), "w+", true), E_SUCCESS);
    ASSERT_EQ(f.Write("hello", 5), E_SUCCESS);
    ASSERT_EQ(f.Seek(FILESEEKPOSITION_BEGIN, 1), E_SUCCESS);
    char buf[8];
    // Five bytes were written and the position set to 1, so a request for 8 gets the remaining 4,
    // "ello". Only the read after that reports the end of the file.
    EXPECT_EQ(f.Read(buf, 8), 4);
    EXPECT_EQ(f.Read(buf, 8), 0);
    EXPECT_EQ(GetLastResult(), E_END_OF_FILE);
    EXPECT_EQ(f.Tell(), 5);

    // Append mode puts the "!" behind the five bytes already there.
    ASSERT_EQ(f.Construct(String(u"/Home/deep/er/x"), "a"), E_SUCCESS);
    ASSERT_EQ(f.Write("!", 1), E_SUCCESS);
    // get() reads through a stream of its own, so the buffered byte must reach the file first.
    ASSERT_EQ(f.Flush(), E_SUCCESS);
    EXPECT_EQ(get("home/deep/er/x"), "hello!");

    FileAttributes attr;
    EXPECT_EQ(File::GetAttributes(String(u"/Home/deep/er/x"), attr), E_SUCCESS);
    EXPECT_EQ(attr.GetFileSize(), 6);
    EXPECT_FALSE(attr.IsDirectory());
    EXPECT_EQ(File::GetAttributes(String(u"/Home/none"), attr), E_FILE_NOT_FOUND);
}

TEST_F(FilePlatformTest, CopyMoveRemoveAndFolders)
{
    put("home/a", "A");
    put("home/b", "B");
    // With true as the third argument an existing target is an error and keeps its content; with
    // false it is replaced.
    EXPECT_EQ(File::Copy(String(u"/Home/a"), String(u"/Home/b"), true), E_FILE_ALREADY_EXIST);
    EXPECT_EQ(get("home/b"), "B");
    EXPECT_EQ(File::Copy(String(u"/Home/a"), String(u"/Home/b"), false), E_SUCCESS);
    EXPECT_EQ(get("home/b"), "A");
    // Copying a file onto itself must not empty it before it is read.
    EXPECT_EQ(File::Copy(String(u"/Home/a"), String(u"/Home/a"), false), E_SUCCESS);  // onto itself
    EXPECT_EQ(get("home/a"), "A");
    EXPECT_EQ(File::Copy(String(u"/Home/none"), String(u"/Home/c"), false), E_FILE_NOT_FOUND);
    EXPECT_EQ(File::Move(String(u"/Home/b"), String(u"/Home/c")), E_SUCCESS);
    EXPECT_EQ(File::Remove(String(u"/Home/c")), E_SUCCESS);
    EXPECT_EQ(File::Remove(String(u"/Home/c")), E_FILE_NOT_FOUND);
    EXPECT_EQ(File::Remove(String(u"/Home")), E_INVALID_ARG);

    // The second argument allows missing parents to be made; here "p" doesn't exist yet.
    EXPECT_EQ(Directory::Create(String(u"/Home/p/q"), false), E_FILE_NOT_FOUND);
    EXPECT_EQ(Directory::Create(String(u"/Home/p/q"), true), E_SUCCESS);
    // Allowing parents doesn't make an existing folder a success: the last folder must be new.
    EXPECT_EQ(Directory::Create(String(u"/Home/p/q"), true), E_FILE_ALREADY_EXIST);
    EXPECT_TRUE(Directory::IsDirectoryExist(String(u"/home/p/q")));
    EXPECT_EQ(Directory::Create(String(u"/Home/a/x"), true), E_INVALID_ARG);  // a file in the way
}

TEST_F(FilePlatformTest, MediaCopiesStayInTheMediaFolders)
{
    put("res/s.png", "S");
    // The rows run in order and depend on each other: the second repeats the target that the first
    // has just made, and so finds it taken.
    struct {
        const char16_t* to;
        result r;
    } cases[] = {
        {u"/Media/Others/x/s.png", E_SUCCESS},    {u"/Media/Others/x/s.png", E_FILE_ALREADY_EXIST},
        {u"/Storagecard/Media/s.png", E_SUCCESS}, {u"/Home/s.png", E_INVALID_ARG},
        {u"/Storagecard/s.png", E_INVALID_ARG},   {u"/Media/../Home/s.png", E_INVALID_ARG},
        {u"/tmp/s.png", E_INVALID_ARG},
    };
    for (auto& c : cases)
        EXPECT_EQ(ContentManagerUtil::CopyToMediaDirectory(String(u"/Res/s.png"), String(c.to)), c.r)
            << String(c.to).ToUtf8();
    EXPECT_EQ(ContentManagerUtil::CopyToMediaDirectory(String(u"/Res/none"), String(u"/Media/n")), E_FILE_NOT_FOUND);
    EXPECT_EQ(get("home/Media/Others/x/s.png"), "S");

    Osp::Content::OtherContentInfo info;
    // The content info accepts a path in the media area and refuses the same picture under /Res.
    EXPECT_EQ(info.Construct(String(u"/Media/Others/x/s.png"), String(), false), E_SUCCESS);
    EXPECT_EQ(info.Construct(String(u"/Res/s.png"), String(), false), E_INVALID_ARG);
}

TEST_F(FilePlatformTest, TextToUtf8EndsInAZeroByte)
{
    ByteBuffer b;
    // The three characters take 2, 3 and 4 bytes; with the closing zero that makes the 10 compared
    // below.
    ASSERT_EQ(textToUtf8(String(u"\u00E9\u20AC\U0001F600"), b), E_SUCCESS);
    // Both strings get an explicit length, as the zero byte is part of what is checked.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetPointer()), b.GetCapacity()),
              std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\0", 10));
    ASSERT_EQ(textToUtf8(String(), b), E_SUCCESS);
    // Empty text still yields the closing zero.
    EXPECT_EQ(b.GetCapacity(), 1);
    // Half of a surrogate pair has no UTF-8 form.
    EXPECT_EQ(textToUtf8(String(std::u16string(1, u'\xDC00')), b), E_INVALID_ARG);
}

}  // namespace
