// The web server in this process, on loopback, with the simulated player: who
// may send commands and open the stream, and what the stream carries.

#include <gtest/gtest.h>

#include <httplib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "service/MediaService.h"
#include "service/Playlist.h"
#include "service/SimulatedPlayer.h"
#include "service/web/WebRemote.h"
#include "service/web/WebRules.h"
#include "tests/support/DeviceTest.h"
#include "tests/web/FakeBrowserApprovals.h"

namespace fs = std::filesystem;
using namespace zimsvc;

namespace {

// Runs a real WebRemote with a second thread in the role of the service's thread. Requests arrive
// at the server, and what it hands over waits in the mailbox until `loop` runs it, so effects on
// the player show up some time after the response.
class WebServerTest : public zimtest::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        auto p = std::make_unique<SimulatedPlayer>(builtInPlaylist());
        // The pointer is taken before the move, since ownership then passes to the service; it is
        // valid only as long as the service lives.
        player = p.get();
        service = std::make_unique<MediaService>(ServiceConfig{}, std::move(p));
        web = std::make_unique<WebRemote>(*service, approvals);
        const fs::path res = fs::path(ZIM_SOURCE_DIR) / "res";
        WebRemote::Options o;
        o.web.bindAddress = 0x7f000001;
        // Port 0 lets the system pick a free one, so parallel runs do not collide. The real number
        // is known only after start(), which is why client and origin are made last.
        o.web.port = 0;
        o.web.pageDir = (res / "web").string();
        o.web.requestBurst = 40;
        o.skinFile = (res / "classic/skin.txt").string();
        o.resDir = res.string();
        ASSERT_TRUE(web->start(o)) << web->error();
        // The service's thread: runs what the server hands over.
        loop = std::thread([this] {
            while (running) {
                // The 20 ms timeout makes the loop look at `running` again even when nothing
                // arrives, so TearDown never waits long for the join.
                pollfd p{web->mailboxFd(), POLLIN, 0};
                if (poll(&p, 1, 20) > 0) web->runPending();
            }
        });
        client = std::make_unique<httplib::Client>("127.0.0.1", web->port());
        origin = "http://127.0.0.1:" + std::to_string(web->port());
    }
    void TearDown() override
    {
        client.reset();
        // The server stops while the loop still runs, so work handed over until then can be
        // carried out. The loop uses `web` and must be joined before the members are destroyed.
        // joinable() covers a SetUp that failed before the thread was started.
        web->stop();
        running = false;
        if (loop.joinable()) loop.join();
        DeviceTest::TearDown();
    }

    // The token the page hands a new browser.
    std::string visit()
    {
        // The client keeps no cookies, so each call looks like a new browser and yields another
        // token.
        auto r = client->Get("/");
        EXPECT_TRUE(r);
        if (!r) return {};
        std::string cookie = r->get_header_value("Set-Cookie");
        // Set-Cookie carries attributes after the first semicolon, while tokenFrom reads the form
        // a browser sends back, so only the name and value are passed on.
        return WebRules::tokenFrom(cookie.substr(0, cookie.find(';')));
    }
    // An empty token or origin leaves that header out altogether. -1 means no response came and
    // cannot be mistaken for an HTTP status.
    int command(const std::string& token, const std::string& body, const std::string& from)
    {
        httplib::Headers h;
        if (!token.empty()) h.emplace("Cookie", std::string(WebRules::COOKIE) + "=" + token);
        if (!from.empty()) h.emplace("Origin", from);
        auto r = client->Post("/command", h, body, "text/plain");
        return r ? r->status : -1;
    }
    // What the stream sends within `ms`.
    std::string stream(const std::string& token, int ms)
    {
        // The stream has its own connection because a test may send commands through `client` from
        // another thread while this call is still reading.
        httplib::Client c("127.0.0.1", web->port());
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        httplib::Headers h{{"Cookie", std::string(WebRules::COOKIE) + "=" + token}};
        // Returning false from the receiver makes httplib drop the connection, which is how an
        // endless stream ends here. The time is checked only when data arrives, so the call can
        // outlast `ms` until the next chunk. Ending this way counts as an error for httplib, so
        // the result of Get is not looked at.
        c.Get("/events", h, [&](const char* data, size_t n) {
            got.append(data, n);
            return std::chrono::steady_clock::now() < until;
        });
        return got;
    }
    bool playing() { return service->player().playing(); }

    zimtest::FakeBrowserApprovals approvals;  // loopback too must be approved here
    SimulatedPlayer* player = nullptr;
    std::unique_ptr<MediaService> service;
    std::unique_ptr<WebRemote> web;
    std::unique_ptr<httplib::Client> client;
    std::thread loop;
    // Atomic because the test's thread clears it while the loop's thread reads it.
    std::atomic<bool> running{true};
    std::string origin;
};

}  // namespace

TEST_F(WebServerTest, PageAndImagesAreServedAndTheFirstVisitAsksTheOwner)
{
    auto page = client->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("remote.js"), std::string::npos);
    const std::string cookie = page->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    auto image = client->Get("/img/0.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
    // skin.txt is a real file below resDir, so the 404 shows that lying in that folder does not
    // make a file reachable.
    for (const char* path : {"/img/../classic/skin.txt", "/classic/skin.txt", "/web/index.html", "/nothing"}) {
        auto r = client->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
    // The question may reach the approvals after the page was answered, so this waits up to 50
    // times 10 ms. Exactly one is expected: the image and the failed paths were also requested
    // without a cookie and must not ask again.
    for (int i = 0; i < 50 && approvals.asked().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(approvals.asked().size(), 1u) << "the owner is asked about the new browser";
}

// Each refusal has one thing wrong while the rest is as good as it can be at that point, so the
// status can be traced to a single check. The playing state is compared afterwards to show that no
// refused command got through.
TEST_F(WebServerTest, CommandsNeedAnApprovedTokenFromThePageItself)
{
    const std::string token = visit();
    ASSERT_FALSE(token.empty());
    const bool before = playing();
    EXPECT_EQ(command("", "media.play", origin), 403) << "no token";
    EXPECT_EQ(command(token, "media.play", origin), 403) << "not approved yet";
    EXPECT_EQ(playing(), before);

    approvals.approve(token);
    EXPECT_EQ(command(token, "media.play", "http://evil.example"), 403) << "another site's page";
    EXPECT_EQ(command(token, "media.play", ""), 403) << "no origin";
    // From here token and origin are both good, so 400 comes from the command itself and 413 from
    // the size of the body.
    EXPECT_EQ(command(token, "media.init 1.2.3.4", origin), 400);
    EXPECT_EQ(command(token, std::string(5000, 'x'), origin), 413);
    EXPECT_EQ(playing(), before);
    EXPECT_EQ(command(token, "media.play", origin), 204);
    // 204 only says that the command was accepted; the player changes later on the loop's thread,
    // so this polls for up to half a second.
    for (int i = 0; i < 100 && playing() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(playing(), before) << "the command reached the player";
}

TEST_F(WebServerTest, RequestsBeyondTheRateAreRefused)
{
    int refused = 0;
    // 80 quick requests against a burst of 40 leave about 40 refused. Refill during the loop
    // lowers that by an amount that depends on the machine, hence the wide bounds.
    for (int i = 0; i < 80; ++i) {
        auto r = client->Get("/remote.css");
        if (r && r->status == 429) ++refused;
    }
    EXPECT_GT(refused, 20);
    EXPECT_LT(refused, 60);
}

TEST_F(WebServerTest, StreamWaitsForApprovalThenSendsTheStateAndItsChanges)
{
    const std::string token = visit();
    std::string waiting = stream(token, 300);
    EXPECT_NE(waiting.find("event: waiting\ndata: waiting for approval on the PC"), std::string::npos) << waiting;
    EXPECT_EQ(waiting.find("media."), std::string::npos) << "nothing of the player before approval";

    approvals.approve(token);
    // The command waits 300 ms so that the stream opened below can send the whole state first.
    // That leaves about 500 of its 800 ms for the change to arrive.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        command(token, "media.next", origin);
    });
    std::string live = stream(token, 800);
    later.join();
    EXPECT_NE(live.find("event: approved"), std::string::npos) << live;
    for (const char* word :
         {"data: media.app ", "data: media.title ", "data: media.volume ", "data: media.shortlist 1 "})
        EXPECT_NE(live.find(word), std::string::npos) << word << "\n" << live;
    // After the whole state, the next track's reports as they happen.
    size_t whole = live.find("data: media.shortlist");
    // The search starts at the shortlist, so a track report in the opening state before it does
    // not count. If there was no shortlist, `whole` is npos and this fails too.
    EXPECT_NE(live.find("data: media.track 2", whole), std::string::npos) << live;
}

TEST_F(WebServerTest, StreamWithoutTokenIsRefused)
{
    // A plain Get is enough because a refusal is a finished response, not a stream that stays
    // open.
    auto r = client->Get("/events");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
}
