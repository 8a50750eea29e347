// bFile: opening and creating, byte-per-character lines, single-byte and UTF-8
// writes, positions, and the static helpers with their trace lines.

#include <cstring>

#include "platform/base/Result.h"
#include "tests/util/FileFixture.h"
#include "util/bFile.h"

using Osp::Base::String;

namespace {

// Adds nothing to the fixture but a suite name; the scratch folders and the trace lines come from
// there.
class FileTest : public zimtest::FileFixture {};

TEST_F(FileTest, OpenNeedsAnExistingFileCreateMakesOne)
{
    bFile f;
    EXPECT_FALSE(f.open(String(u"/Home/missing.txt")));
    EXPECT_FALSE(std::filesystem::exists(host("home/missing.txt")));
    // The path is remembered even though the open failed.
    EXPECT_EQ(f.path(), String(u"/Home/missing.txt"));

    EXPECT_TRUE(f.create(String(u"/Home/new.txt"), false));
    EXPECT_TRUE(f.isOpen());
    // An empty file has size 0; -1 is kept for a missing one.
    EXPECT_EQ(bFile::fileSize(String(u"/Home/new.txt")), 0);

    put("home/keep.txt", "content");
    EXPECT_TRUE(f.create(String(u"/Home/keep.txt"), false));  // kept
    f.close();
    EXPECT_EQ(get("home/keep.txt"), "content");
    EXPECT_TRUE(f.create(String(u"/Home/keep.txt"), true));  // emptied
    f.close();
    EXPECT_EQ(get("home/keep.txt"), "");
    // create doesn't make parent folders, and after a failure the object is not open.
    EXPECT_FALSE(f.create(String(u"/Home/no/such/dir/x.txt"), true));
    EXPECT_FALSE(f.isOpen());
}

TEST_F(FileTest, ReadLineKeepsOneCharacterPerByte)
{
    // The last line has no line end on purpose. readLine returns true only for a line that was
    // ended, so "b" arrives together with false, and a loop that stops at false must still look at
    // the text. The \r goes with the \n.
    put("home/lines.txt", "a\r\nb");
    bFile f;
    ASSERT_TRUE(f.open(String(u"/Home/lines.txt")));
    String line;
    EXPECT_TRUE(f.readLine(line));
    EXPECT_EQ(line, String(u"a"));
    EXPECT_FALSE(f.readLine(line));
    EXPECT_EQ(line, String(u"b"));
    EXPECT_FALSE(f.readLine(line));
    EXPECT_TRUE(line.IsEmpty());

    // Byte E9 becomes the character U+00E9, while the pair C3 A9 becomes two characters. The last
    // \n ends an empty line, which returns true, unlike the empty text at the end of a file.
    put("home/bytes.txt", "\xE9\n\xC3\xA9\n\n");
    ASSERT_TRUE(f.open(String(u"/Home/bytes.txt")));
    EXPECT_TRUE(f.readLine(line));
    EXPECT_EQ(line, String(u"\u00E9"));
    EXPECT_TRUE(f.readLine(line));
    EXPECT_EQ(line, String(u"\u00C3\u00A9"));  // no UTF-8 decoding
    EXPECT_TRUE(f.readLine(line));
    EXPECT_TRUE(line.IsEmpty());

    bFile closed;
    EXPECT_FALSE(closed.readLine(line));
}

TEST_F(FileTest, WritesSingleByteAndUtf8Text)
{
    bFile closed;
    // Empty text succeeds even without an open file; any other write needs one.
    EXPECT_TRUE(closed.writeUTF8(String()));
    EXPECT_FALSE(closed.writeUTF8(String(u"x")));
    EXPECT_FALSE(closed.write(String(u"x")));
    EXPECT_FALSE(closed.write("x", 1));

    bFile f;
    ASSERT_TRUE(f.create(String(u"/Home/out.bin"), true));
    // write keeps the low byte of each character: U+20AC becomes AC and U+00E9 becomes E9.
    // writeUTF8 below encodes the same characters as E2 82 AC and C3 A9.
    EXPECT_TRUE(f.write(String(u"a\u20AC\u00E9")));
    EXPECT_TRUE(f.write(String()));
    EXPECT_TRUE(f.writeUTF8(String(u"\u00E9\u20AC")));
    // The refused text leaves no bytes behind, as the final comparison shows.
    EXPECT_FALSE(f.writeUTF8(String(std::u16string(1, u'\xD800'))));  // a lone surrogate cannot be encoded
    // The explicit length lets the zero byte through. The total is 3 + 5 + 2 = 10 bytes.
    EXPECT_TRUE(f.write("\0z", 2));
    f.close();
    EXPECT_EQ(get("home/out.bin"), std::string("a\xAC\xE9\xC3\xA9\xE2\x82\xAC\0z", 10));
}

TEST_F(FileTest, SeekPositionLengthAndEnd)
{
    put("home/data.bin", "0123456789");
    bFile f;
    // An object that was never opened stands at position 0 and isn't at an end.
    EXPECT_EQ(f.pos(), 0);
    EXPECT_FALSE(f.isEOF());
    ASSERT_TRUE(f.open(String(u"/Home/data.bin")));
    EXPECT_EQ(f.len(), 10);
    char buf[4] = {};
    // Positions count from 0. Reading two bytes from 3 gives "34" and leaves 5; one step back is
    // 4, where "X" replaces the "4", and the next read gives the "5".
    EXPECT_TRUE(f.seek(3));
    EXPECT_TRUE(f.read(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "34");
    EXPECT_TRUE(f.seekCurrent(-1));
    EXPECT_EQ(f.pos(), 4);
    EXPECT_TRUE(f.write("X", 1));  // read, then write, on one file
    EXPECT_TRUE(f.read(buf, 1));
    EXPECT_EQ(buf[0], '5');
    EXPECT_FALSE(f.isEOF());
    EXPECT_TRUE(f.seekEnd());
    // Being at the end depends on the position alone; no read has to fail first.
    EXPECT_TRUE(f.isEOF());
    EXPECT_FALSE(f.read(buf, 1));
    f.close();
    EXPECT_EQ(get("home/data.bin"), "0123X56789");

    EXPECT_EQ(bFile::fileSize(String(u"/Home/none")), -1);
    ASSERT_TRUE(f.open(String(u"/Home/data.bin")));
    // The file vanishes while the object is still open. len() drops from 10 to 0, so it follows
    // the path rather than the open file, and isEOF() is false although position and length are
    // both 0.
    std::filesystem::remove(host("home/data.bin"));
    EXPECT_EQ(f.len(), 0);
    EXPECT_FALSE(f.isEOF());
}

TEST_F(FileTest, CopyMoveAndRemoveLeaveTraceLines)
{
    // Each copy leaves its result as the newest line, trace(0), with the step before it at
    // trace(1).
    put("res/a.png", "image");
    EXPECT_FALSE(bFile::copy(String(u"/Res/a.png"), String(u"/Home/Share/Pics/A.png")));
    // /Home/Share is made, but not the folder below it; the media copy refuses the target.
    EXPECT_EQ(trace(1), " dir creation: Success.");
    EXPECT_EQ(trace(0), "/home/share/pics/a.png - An invalid argument was given.");

    EXPECT_TRUE(bFile::copy(String(u"/Res/a.png"), String(u"/Home/Share/A.png")));
    // A folder that already exists is reported in the trace but doesn't stop the copy.
    EXPECT_EQ(trace(1), " dir creation: The file already exists.");
    EXPECT_EQ(trace(0), "/home/share/a.png - Success.");
    // Only the traced path is in small letters; the file itself keeps the case it was given.
    EXPECT_EQ(get("home/Share/A.png"), "image");

    put("home/Media/old.png", "old");
    EXPECT_TRUE(bFile::copy(String(u"/Res/a.png"), String(u"/Media/old.png")));
    // The media copy refuses a target that exists, so the old file is removed first.
    EXPECT_EQ(trace(1), "Remove Success.");
    EXPECT_EQ(trace(0), "/media/old.png - Success.");
    EXPECT_EQ(get("home/Media/old.png"), "image");

    EXPECT_TRUE(bFile::move(String(u"/Media/old.png"), String(u"/Home/moved.png")));
    EXPECT_TRUE(bFile::fileExist(String(u"/Home/moved.png")));
    EXPECT_FALSE(bFile::fileExist(String(u"/Media/old.png")));

    EXPECT_FALSE(bFile::remove(String()));
    EXPECT_TRUE(bFile::remove(String(u"/Home/moved.png")));
    // Unlike copy, remove traces the path in its original case.
    EXPECT_EQ(trace(0), "remove /Home/moved.png: Success.");
    EXPECT_FALSE(bFile::remove(String(u"/Home/moved.png")));
    EXPECT_EQ(trace(0), "remove /Home/moved.png: The file was not found.");
}

TEST_F(FileTest, IsPublic)
{
    // The root must be followed by a slash and more: /Mediax/y only starts with the same letters,
    // and /Storagecard/Media has nothing below it. Case is ignored.
    struct {
        const char16_t* path;
        bool isPublic;
    } cases[] = {
        {u"/Storagecard/Media/x.jpg", true},
        {u"/STORAGECARD/MEDIA/x.jpg", true},
        {u"/Media/x.jpg", true},
        {u"/media/Others/x", true},
        {u"/Storagecard/Media", false},
        {u"/Home/x.jpg", false},
        {u"/Mediax/y", false},
        {u"", false},
    };
    for (auto& c : cases) EXPECT_EQ(bFile::isPublic(String(c.path)), c.isPublic) << String(c.path).ToUtf8();
}

TEST_F(FileTest, PublishFindsAFreeName)
{
    // The folder below /Res is kept under Others. With the last argument true a taken name gets a
    // number, starting at 2.
    put("res/skin/a.png", "A");
    put("home/Media/Others/skin/a.png", "taken");
    String out;
    EXPECT_TRUE(bFile::publish(String(u"/Res/skin/a.png"), out, false, true));
    EXPECT_EQ(out, String(u"/Media/Others/skin/a_2.png"));
    EXPECT_EQ(get("home/Media/Others/skin/a_2.png"), "A");

    EXPECT_TRUE(bFile::publish(String(u"/Res/skin/a.png"), out, false, true));  // a_2 is taken now
    EXPECT_EQ(out, String(u"/Media/Others/skin/a_3.png"));

    // Without renaming, a file already there counts as published: the result is true and its
    // content stays.
    EXPECT_TRUE(bFile::publish(String(u"/Res/skin/a.png"), out, false, false));  // no renaming: the file there
    EXPECT_EQ(out, String(u"/Media/Others/skin/a.png"));
    EXPECT_EQ(get("home/Media/Others/skin/a.png"), "taken");

    // The third argument picks the storage card. /Home/Share is dropped as a whole, so no Share
    // folder appears in the result.
    put("home/Share/pic.jpg", "P");
    EXPECT_TRUE(bFile::publish(String(u"/Home/Share/pic.jpg"), out, true, true));
    EXPECT_EQ(out, String(u"/Storagecard/Media/Others/pic.jpg"));
    EXPECT_EQ(get("home/Storagecard/Media/Others/pic.jpg"), "P");

    // The number goes before the first dot, here the one in the folder name: a.b/c.png becomes
    // a_2.b/c.png, in a new folder.
    put("home/a.b/c.png", "C");
    put("home/Media/Others/a.b/c.png", "taken");
    EXPECT_TRUE(bFile::publish(String(u"/Home/a.b/c.png"), out, false, true));
    EXPECT_EQ(out, String(u"/Media/Others/a_2.b/c.png"));  // the first dot of the whole path

    // A path that is public already comes back unchanged with true, though the test puts no file
    // there.
    EXPECT_TRUE(bFile::publish(String(u"/Media/x.png"), out, true, true));  // public already
    EXPECT_EQ(out, String(u"/Media/x.png"));
    // A path outside the known roots fails, and out holds the input.
    EXPECT_FALSE(bFile::publish(String(u"/data/x.png"), out, true, true));
    EXPECT_EQ(out, String(u"/data/x.png"));
    // out is filled in even when the source is missing, so only the return value tells whether a
    // file was published.
    EXPECT_FALSE(bFile::publish(String(u"/Home/none.png"), out, true, true));
    EXPECT_EQ(out, String(u"/Media/Others/none.png"));  // the phone-memory form
}

}  // namespace
