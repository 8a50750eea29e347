#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/Number.h"
#include "platform/base/String.h"
#include "platform/base/StringTokenizer.h"

using Osp::Base::String;

TEST(String, FormatsTheConversionsTheFrameworkUses)
{
    struct Case {
        const char* expect;
        String got;
    };
    String s;
    s.Format(64, "%d|%02d|%3d|%04d", -7, 5, 42, 42);
    EXPECT_EQ(s, String("-7|05| 42|0042"));
    s.Format(64, "%.2f %.2f", 25.7f, 100.0);
    EXPECT_EQ(s, String("25.70 100.00"));
    String name(u"media");
    // %S takes a String's own character pointer, %s a plain char string. The temporaries live
    // until the statement ends, so their pointers outlast the call.
    s.Format(512, "open;%S;%S;%s:%S;", name.GetPointer(), String("10.0.0.1").GetPointer(), "bada phone",
             String("m").GetPointer());
    EXPECT_EQ(s, String("open;media;10.0.0.1;bada phone:m;"));
    // The limit counts characters kept, with none given up for a terminator: 8 letters become 5.
    s.Format(5, "%s", "abcdefgh");
    EXPECT_EQ(s, String("abcde"));
}

TEST(String, SearchAndEditing)
{
    String s("Artist - Song");
    int i = 0;
    EXPECT_EQ(s.IndexOf(String(" - "), 1, i), Osp::Base::E_SUCCESS);
    EXPECT_EQ(i, 6);
    // A failed search overwrites the earlier 6 with -1.
    EXPECT_NE(s.IndexOf(u'x', 0, i), Osp::Base::E_SUCCESS);
    EXPECT_EQ(i, -1);
    s.Replace(String(" - "), String("\n"));
    EXPECT_EQ(s, String("Artist\nSong"));
    String t("  pad \t");
    t.Trim();
    EXPECT_EQ(t, String("pad"));
    EXPECT_TRUE(String("PLAY").Equals(String("play"), false));
    // Only the low byte survives: 0x20AC becomes 0xAC.
    EXPECT_EQ(String(u"\u20AC").ToLatin1(), std::string("\xAC"));
    EXPECT_EQ(String::FromUtf8("caf\xC3\xA9").ToUtf8(), std::string("caf\xC3\xA9"));
}

TEST(Number, ParseAndDecode)
{
    int v = 99;
    EXPECT_EQ(Osp::Base::Integer::Decode(String("0xFF"), v), Osp::Base::E_SUCCESS);
    EXPECT_EQ(v, 255);
    EXPECT_EQ(Osp::Base::Integer::Decode(String("-12"), v), Osp::Base::E_SUCCESS);
    EXPECT_EQ(v, -12);
    EXPECT_NE(Osp::Base::Integer::Parse(String("12a"), v), Osp::Base::E_SUCCESS);
    // Too large for a 32-bit int; a refused parse must leave v at -12.
    EXPECT_NE(Osp::Base::Integer::Parse(String("99999999999"), v), Osp::Base::E_SUCCESS);
    EXPECT_EQ(v, -12);
    double d = 0;
    EXPECT_EQ(Osp::Base::Double::Parse(String("42.5"), d), Osp::Base::E_SUCCESS);
    EXPECT_DOUBLE_EQ(d, 42.5);
    EXPECT_NE(Osp::Base::Double::Parse(String("nan"), d), Osp::Base::E_SUCCESS);
}

TEST(StringTokenizer, SkipsEmptyRuns)
{
    // Each character of the second argument separates on its own, so the leading, doubled and
    // trailing bars yield no empty tokens.
    Osp::Base::Utility::StringTokenizer t(String("|a||b|"), String("\n|"));
    EXPECT_EQ(t.GetTokenCount(), 2);
    String tok;
    ASSERT_EQ(t.GetNextToken(tok), Osp::Base::E_SUCCESS);
    EXPECT_EQ(tok, String("a"));
    ASSERT_EQ(t.GetNextToken(tok), Osp::Base::E_SUCCESS);
    EXPECT_EQ(tok, String("b"));
    EXPECT_FALSE(t.HasMoreTokens());
}

// Received text: UTF-8 where the bytes are UTF-8, one byte per unit where
// they are not; sent text: one byte per unit while each fits, else UTF-8.
TEST(String, ReceivedTextIsUtf8OrLatin1)
{
    struct Case {
        const char* bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"plain ascii", u"plain ascii"},
        {"Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga", u"Björk – Jóga"},
        {"\xE7\x8E\x8B\xE8\x8F\xB2 \xF0\x9F\x8E\xB5", u"王菲 🎵"},
        {"Bj\xF6rk", u"Bj\u00F6rk"},  // Latin-1 from an older peer
        {"a\xC3", u"a\u00C3"},        // a cut sequence: every byte as it came
        {"\xC0\xAF overlong", u"\u00C0\u00AF overlong"},
        {"\xED\xA0\x80 surrogate", u"\u00ED\u00A0\u0080 surrogate"},
    };
    String s(u"a longer line held before, reused in place");
    for (const Case& c : cases) {
        s.AssignUtf8OrLatin1(c.bytes, static_cast<int>(std::strlen(c.bytes)));
        EXPECT_EQ(s.Std(), c.text) << c.bytes;
    }
    s.AssignUtf8OrLatin1(nullptr, 3);
    EXPECT_TRUE(s.IsEmpty());

    EXPECT_EQ(String(u"Bj\u00F6rk").ToLatin1OrUtf8(), "Bj\xF6rk");  // a received Latin-1 byte goes back as it came
    EXPECT_EQ(String(u"王菲").ToLatin1OrUtf8(), "\xE7\x8E\x8B\xE8\x8F\xB2");
    EXPECT_EQ(String(u"ö王").ToLatin1OrUtf8(), "\xC3\xB6\xE7\x8E\x8B");
}

// Whether a line is plain ASCII is noted while it is widened: one two-byte
// character anywhere in a long or short line, in a full step or in the
// last part, must still make it read as UTF-8.
TEST(String, ReceivedUtf8IsSeenAtEveryPosition)
{
    String s;
    for (int length : {2, 15, 16, 17, 31, 32, 33, 64, 100}) {
        for (int at = 0; at + 2 <= length; ++at) {
            std::string bytes(static_cast<size_t>(length), 'a');
            bytes[static_cast<size_t>(at)] = '\xC3';
            bytes[static_cast<size_t>(at) + 1] = '\xA9';
            s.AssignUtf8OrLatin1(bytes.data(), length);
            std::u16string text(static_cast<size_t>(length) - 1, u'a');
            text[static_cast<size_t>(at)] = u'\u00E9';
            ASSERT_EQ(s.Std(), text) << "length " << length << ", at " << at;
        }
    }
}

// A line read in one pass is refused when a 0x00 is anywhere among its
// bytes (in a full step or in the last part), and otherwise reads as the
// same bytes given to AssignUtf8OrLatin1.
TEST(String, OnePassLineIsRefusedForAZeroByteAnywhere)
{
    String line, text;
    for (int length : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 2047}) {
        std::string bytes(static_cast<size_t>(length), 'b');
        bytes.replace(0, std::min<size_t>(2, bytes.size()), length >= 2 ? "\xC3\xA9" : "b");
        ASSERT_TRUE(line.AssignUtf8OrLatin1Line(bytes.data(), length)) << "length " << length;
        text.AssignUtf8OrLatin1(bytes.data(), length);
        ASSERT_EQ(line.Std(), text.Std()) << "length " << length;
        for (int at = 0; at < length; ++at) {
            std::string cut = bytes;
            cut[static_cast<size_t>(at)] = '\0';
            ASSERT_FALSE(line.AssignUtf8OrLatin1Line(cut.data(), length)) << "length " << length << ", at " << at;
            ASSERT_TRUE(line.IsEmpty());
        }
    }
}

// Received lines are widened in steps of 32, 16 and 1 bytes: every length
// around those steps, every byte value, into a string that was longer and one
// that was shorter before.
TEST(StringLatin1, AssignWidensEveryByteAtEveryStepLength)
{
    std::string bytes(2200, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    String longer, shorter;
    for (int length : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 100, 1999, 2047, 2100}) {
        longer.AssignLatin1(bytes.data() + 3, 2100 - 3);
        shorter.AssignLatin1(bytes.data(), 1);
        for (String* s : {&longer, &shorter}) {
            s->AssignLatin1(bytes.data() + 1, length);
            ASSERT_EQ(s->GetLength(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(static_cast<unsigned>(s->GetPointer()[i]), static_cast<unsigned char>(bytes[i + 1]))
                    << "length " << length << " at " << i;
        }
    }
}
