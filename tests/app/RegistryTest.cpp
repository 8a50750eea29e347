// Settings through the shell (empty-string rule, save-once) and the registry file.

#include <sys/wait.h>
#include <unistd.h>

#include "platform/app/AppRegistry.h"
#include "tests/app/AppFixture.h"

using namespace zimtest;
using Osp::App::AppRegistry;
using Osp::Base::String;

namespace {

class RegistryTest : public AppTest {
protected:
    std::string path() const { return (dir / "home" / "registry.txt").string(); }
    // A shell with its registry handed over, as at initialisation.
    std::unique_ptr<bApp> shell(AppRegistry& registry)
    {
        auto a = std::make_unique<bApp>();
        setInitHook([this](bApp*) { return new RecordingWidget(log); });
        EXPECT_TRUE(a->OnAppInitializing(registry));
        return a;
    }
};

TEST_F(RegistryTest, EmptyStringSurvivesARoundTrip)
{
    AppRegistry registry;
    ASSERT_EQ(registry.Construct(path()), Osp::Base::E_SUCCESS);
    auto a = shell(registry);
    String def("fallback");
    EXPECT_TRUE(a->regSetS("name", ""));
    const String& got = a->regGetS("name", def);
    EXPECT_NE(&got, &def);
    EXPECT_TRUE(got.IsEmpty());
    // Stored as two double quotes underneath.
    String raw;
    ASSERT_EQ(registry.Get("name", raw), Osp::Base::E_SUCCESS);
    EXPECT_EQ(raw, String("\"\""));
    // A missing key hands back the default object itself.
    EXPECT_EQ(&a->regGetS("missing", def), &def);
}

TEST_F(RegistryTest, TypedValuesAndPresence)
{
    AppRegistry registry;
    registry.Construct(path());
    auto a = shell(registry);
    EXPECT_TRUE(a->regSetI("count", 7));
    EXPECT_TRUE(a->regSetI("count", 8));  // update of an existing key
    EXPECT_TRUE(a->regSetF("ratio", 0.25));
    EXPECT_TRUE(a->regSetS("text", "abc"));
    EXPECT_EQ(a->regGetI("count", -1), 8);
    EXPECT_DOUBLE_EQ(a->regGetF("ratio", -1), 0.25);
    EXPECT_EQ(a->regGetS("text", ""), String("abc"));
    // A value of another type is unreadable as this one, but present.
    EXPECT_EQ(a->regGetI("text", -1), -1);
    EXPECT_TRUE(a->regHas("text"));
    EXPECT_TRUE(a->regHas("ratio"));
    EXPECT_FALSE(a->regHas("nothing"));
}

TEST_F(RegistryTest, ChangesAreSavedOnce)
{
    AppRegistry registry;
    registry.Construct(path());
    {
        auto a = shell(registry);
        a->regSetI("a", 1);
        a->regSetI("b", 2);
        a->updateRegistry();
        a->updateRegistry();
        EXPECT_EQ(registry.GetSaveCount(), 1);
        a->OnAppTerminating(registry, false);
    }  // nothing changed since: the destructor does not save again
    EXPECT_EQ(registry.GetSaveCount(), 1);

    {
        auto a = shell(registry);
        a->regSetS("c", "3");
    }  // unsaved change: the destructor saves
    EXPECT_EQ(registry.GetSaveCount(), 2);

    {
        auto a = shell(registry);
        EXPECT_FALSE(a->regSetI("bad=key", 1));  // neither the update nor the add takes it
    }                                            // the change flag was set all the same: the destructor saves
    EXPECT_EQ(registry.GetSaveCount(), 3);

    AppRegistry reread;
    ASSERT_EQ(reread.Construct(path()), Osp::Base::E_SUCCESS);
    int v = 0;
    EXPECT_EQ(reread.Get("b", v), Osp::Base::E_SUCCESS);
    EXPECT_EQ(v, 2);
}

TEST_F(RegistryTest, FileRoundTripKeepsTypesAndOddText)
{
    AppRegistry r;
    ASSERT_EQ(r.Construct(path()), Osp::Base::E_SUCCESS);
    const String odd(u"line1\nback\\slash = caf\u00e9\r");
    ASSERT_EQ(r.Add("i", -42), Osp::Base::E_SUCCESS);
    ASSERT_EQ(r.Add("f", 1.0 / 3), Osp::Base::E_SUCCESS);
    ASSERT_EQ(r.Add("s", odd), Osp::Base::E_SUCCESS);
    ASSERT_EQ(r.Save(), Osp::Base::E_SUCCESS);
    // No temporary is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "home"), {}), 1);

    AppRegistry back;
    ASSERT_EQ(back.Construct(path()), Osp::Base::E_SUCCESS);
    int i = 0;
    double f = 0;
    String s;
    EXPECT_EQ(back.Get("i", i), Osp::Base::E_SUCCESS);
    EXPECT_EQ(back.Get("f", f), Osp::Base::E_SUCCESS);
    EXPECT_EQ(back.Get("s", s), Osp::Base::E_SUCCESS);
    EXPECT_EQ(i, -42);
    EXPECT_EQ(f, 1.0 / 3);
    EXPECT_EQ(s, odd);
}

TEST_F(RegistryTest, KeyRules)
{
    AppRegistry r;
    r.Construct(path());
    EXPECT_EQ(r.Add("", 1), Osp::Base::E_INVALID_ARG);
    EXPECT_EQ(r.Add("a=b", 1), Osp::Base::E_INVALID_ARG);
    EXPECT_EQ(r.Add("a\nb", 1), Osp::Base::E_INVALID_ARG);
    EXPECT_EQ(r.Add("k", 1), Osp::Base::E_SUCCESS);
    EXPECT_EQ(r.Add("k", 2), Osp::Base::E_INVALID_STATE);
    EXPECT_EQ(r.Set("other", 2), Osp::Base::E_OBJ_NOT_FOUND);
    EXPECT_EQ(r.Remove("k"), Osp::Base::E_SUCCESS);
    EXPECT_EQ(r.Remove("k"), Osp::Base::E_OBJ_NOT_FOUND);
    AppRegistry unbound;
    EXPECT_EQ(unbound.Save(), Osp::Base::E_INVALID_STATE);
}

TEST_F(RegistryTest, MalformedFileGivesAnEmptyRegistry)
{
    const char* files[] = {
        "i count=12\nx what=1\n",  // unknown type
        "i count=twelve\n",        // not a number
        "i count=99999999999\n",   // out of range
        "s text=bad\\escape\n",    // unknown escape
        "i noequals\n",            // no value
        "i a=1\ni a=2\n",          // duplicate key
        "\xff\xfe\x00garbage",     // binary
    };
    for (const char* text : files) {
        writeFile(path(), text);
        AppRegistry r;
        EXPECT_EQ(r.Construct(path()), Osp::Base::E_INVALID_FORMAT) << text;
        EXPECT_EQ(r.GetCount(), 0) << text;
        // Still usable, and saving replaces the bad file.
        EXPECT_EQ(r.Add("k", 1), Osp::Base::E_SUCCESS);
        EXPECT_EQ(r.Save(), Osp::Base::E_SUCCESS);
    }
}

// Two processes saving one file over and over: every reading in between sees
// one whole save of one of them, never a mix or a torn file.
TEST_F(RegistryTest, ConcurrentSaversNeverCorruptTheFile)
{
    const int rounds = 200;
    std::vector<pid_t> children;
    for (char mark : {'a', 'b'}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            AppRegistry r;
            r.Construct(path());
            r.Remove("mark");
            r.Remove("payload");
            r.Remove("round");
            r.Add("mark", String(std::string(1, mark).c_str()));
            r.Add("payload", String(std::string(8192, mark).c_str()));
            r.Add("round", 0);
            int failures = 0;
            for (int i = 0; i < rounds; ++i) {
                r.Set("round", i);
                failures += r.Save() != Osp::Base::E_SUCCESS;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    int bad = 0, reads = 0;
    auto check = [&] {
        if (!std::filesystem::exists(path())) return;
        AppRegistry r;
        ++reads;
        String mark, payload;
        if (r.Construct(path()) != Osp::Base::E_SUCCESS || r.Get("mark", mark) != Osp::Base::E_SUCCESS ||
            r.Get("payload", payload) != Osp::Base::E_SUCCESS ||
            payload != String(std::string(8192, static_cast<char>(mark.Std()[0])).c_str()))
            ++bad;
    };
    for (pid_t pid : children) {
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) check();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    check();
    EXPECT_EQ(bad, 0) << "of " << reads << " readings";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "home"), {}), 1);
}

}  // namespace
