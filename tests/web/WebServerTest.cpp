// The web server in this process, on loopback, with the simulated player: who
// may send commands and open the stream, and what the stream carries.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "service/MediaService.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"
#include "service/web/WebRemote.h"
#include "service/web/WebRules.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/NetLoop.h"
#include "tests/web/FakeBrowserApprovals.h"

namespace fs = std::filesystem;
using namespace zimsvc;

namespace {

// Runs a real WebRemote on loopback and talks to it over HTTP, or with handwritten bytes where the
// exact request matters. The usual path is visit() for a token, approve() on the fake approvals,
// then command() or stream() with that token. Work for the player goes through a mailbox that the
// fixture's loop thread empties, so a command's effect can come after its answer and tests wait
// for it. The fixture's low request burst and the system-chosen port are fixed before start.
class WebServerTest : public zimtest::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        auto p = std::make_unique<SimulatedPlayer>(builtInPlaylist());
        player = p.get();
        service = std::make_unique<MediaService>(ServiceConfig{}, std::move(p));
        web = std::make_unique<WebRemote>(*service, approvals);
        const fs::path res = fs::path(ZIM_SOURCE_DIR) / "res";
        WebRemote::Options o;
        o.web.bindAddress = 0x7f000001;
        // Port 0 lets the system pick a free one. The real number is known only after start(), so
        // the client and the origin are made below it.
        o.web.port = 0;
        o.web.pageDir = (res / "web").string();
        // The rate tests depend on this number: one sends well over 40 requests from one address,
        // another stays below it on each of its addresses.
        o.web.requestBurst = 40;
        o.skinFile = (res / "classic/skin.txt").string();
        o.resDir = res.string();
        ASSERT_TRUE(web->start(o)) << web->error();
        // The service's thread: runs what the server hands over.
        loop = std::thread([this] {
            while (running) {
                // The wait ends after 20 ms at the latest, so the thread soon notices that running
                // has turned false and TearDown is not held up.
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
        // The server stops while the loop still empties its mailbox, and only then is the loop
        // told to end. The thread uses web, so it must be joined before the members are destroyed.
        web->stop();
        running = false;
        // TearDown also runs when SetUp stopped at its failed assertion, and then no thread was
        // ever started.
        if (loop.joinable()) loop.join();
        DeviceTest::TearDown();
    }

    // The token the page hands a new browser.
    std::string visit()
    {
        auto r = client->Get("/");
        EXPECT_TRUE(r);
        if (!r) return {};
        std::string cookie = r->get_header_value("Set-Cookie");
        // Set-Cookie carries attributes after the first semicolon. Cutting there leaves the
        // name=value form that tokenFrom() reads from a request's Cookie header.
        return WebRules::tokenFrom(cookie.substr(0, cookie.find(';')));
    }
    // An empty token or origin leaves its header out entirely, so a test can tell a missing header
    // from a wrong one. The result is -1 when no answer came at all.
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
        // The stream needs its own connection, because it stays open while another thread may be
        // sending commands through the shared client.
        httplib::Client c("127.0.0.1", web->port());
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        httplib::Headers h{{"Cookie", std::string(WebRules::COOKIE) + "=" + token}};
        // Returning false ends the request. The time is checked only when data arrives, so a quiet
        // stream runs on past `ms` until the next piece or the client's read timeout. Ending it
        // this way counts as an error to the client, so the result is not looked at.
        c.Get("/events", h, [&](const char* data, size_t n) {
            got.append(data, n);
            return std::chrono::steady_clock::now() < until;
        });
        return got;
    }
    bool playing() { return service->player().playing(); }
    // Bytes written by hand on one connection; what comes back within `ms`.
    std::string raw(const std::string& bytes, int ms, uint32_t from = 0)
    {
        return zimtest::rawTcp("127.0.0.1", web->port(), bytes, ms, from);
    }

    zimtest::FakeBrowserApprovals approvals;  // loopback too must be approved here
    SimulatedPlayer* player = nullptr;
    std::unique_ptr<MediaService> service;
    // Built with references to service and approvals, so it is declared after both: members are
    // destroyed in reverse order and this one goes first.
    std::unique_ptr<WebRemote> web;
    std::unique_ptr<httplib::Client> client;
    std::thread loop;
    // Atomic because the test's thread writes it while the loop thread reads it.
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
    for (const char* path : {"/img/../classic/skin.txt", "/classic/skin.txt", "/web/index.html", "/nothing"}) {
        auto r = client->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
    // The question may reach the owner after the page has been answered, so this waits up to 50
    // times 10 ms, half a second.
    for (int i = 0; i < 50 && approvals.asked().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The client keeps no cookies, so the image and the four refused paths were asked for without
    // one, and they must not count as further browsers.
    EXPECT_EQ(approvals.asked().size(), 1u) << "the owner is asked about the new browser";
}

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
    // Token and origin are good from here on, so these answers come from the checks on the body
    // itself: 400 for a command the page may not send, 413 for one that is too long.
    EXPECT_EQ(command(token, "media.init 1.2.3.4", origin), 400);
    EXPECT_EQ(command(token, std::string(5000, 'x'), origin), 413);
    EXPECT_EQ(playing(), before);
    EXPECT_EQ(command(token, "media.play", origin), 204);
    // The 204 can arrive before the loop thread has run the command, so the player gets up to half
    // a second to change.
    for (int i = 0; i < 100 && playing() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(playing(), before) << "the command reached the player";
}

TEST_F(WebServerTest, RequestsBeyondTheRateAreRefused)
{
    int refused = 0;
    for (int i = 0; i < 80; ++i) {
        auto r = client->Get("/remote.css");
        if (r && r->status == 429) ++refused;
    }
    // With a burst of 40, about 40 of the 80 requests should be refused. The wide bounds leave
    // room for the allowance that grows back while the loop runs, which differs with the machine's
    // speed.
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
    // The command is sent 300 ms into an 800 ms stream, late enough for the whole state to have
    // gone out and early enough for its reports to be caught.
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
    // The search starts at the shortlist, so a track report belonging to the first state is not
    // taken for the change. If there was no shortlist, the start is npos and the search fails too.
    EXPECT_NE(live.find("data: media.track 2", whole), std::string::npos) << live;
}

TEST_F(WebServerTest, StreamWithoutTokenIsRefused)
{
    auto r = client->Get("/events");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
}

TEST_F(WebServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    const std::string host = "Host: 127.0.0.1:" + std::to_string(web->port()) + "\r\n";
    // The three requests go out in one write, each ended by its empty line. Only the last asks for
    // the connection to be closed.
    const std::string got = raw("GET /remote.css HTTP/1.1\r\n" + host + "\r\nGET /nothing HTTP/1.1\r\n" + host +
                                    "\r\nGET /remote.js HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
                                2000);
    // Answered in order, as far as they are answered; where the answers stop,
    // the last one closed the connection: never one out of order or left hanging.
    const char* const expected[] = {"HTTP/1.1 200", "HTTP/1.1 404", "HTTP/1.1 200"};
    const char* const types[] = {"text/css", nullptr, "text/javascript"};
    std::vector<std::string> answers;
    // Cuts the received bytes at each status line. This holds only while the served style sheet
    // and script do not contain the text "HTTP/1.1 " themselves.
    for (size_t at = got.find("HTTP/1.1 "); at != std::string::npos;) {
        const size_t next = got.find("HTTP/1.1 ", at + 1);
        answers.push_back(got.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    ASSERT_GE(answers.size(), 1u) << got;
    ASSERT_LE(answers.size(), 3u) << got;
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].substr(0, 12), expected[i]) << i;
        if (types[i]) {
            EXPECT_NE(answers[i].find(types[i]), std::string::npos) << i;
        }
    }
    const std::string& last = answers.back();
    // Only the part before the first empty line is searched, so the words must stand in the
    // headers and not in the body.
    EXPECT_NE(last.substr(0, last.find("\r\n\r\n")).find("Connection: close"), std::string::npos) << last;
}

TEST_F(WebServerTest, HeadersAddingUpPastTheirLimitAndStrangeHostsAreRefused)
{
    const std::string host = "Host: 127.0.0.1:" + std::to_string(web->port()) + "\r\n";
    std::string many;
    // Each line is about 262 bytes, but the forty together come to some 10500, so it is their sum
    // that passes the limit.
    for (int i = 0; i < 40; ++i) many += "X-Line-" + std::to_string(i) + ": " + std::string(250, 'b') + "\r\n";
    EXPECT_EQ(raw("GET / HTTP/1.1\r\n" + host + many + "\r\n", 2000).substr(0, 12), "HTTP/1.1 431");
    // The port is the right one, so the name alone causes the refusal.
    EXPECT_EQ(
        raw("GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(web->port()) + "\r\n\r\n", 2000).substr(0, 12),
        "HTTP/1.1 421");
    // The first request without its extra lines is answered normally, which ties the 431 to those
    // lines.
    EXPECT_EQ(raw("GET / HTTP/1.1\r\n" + host + "\r\n", 2000).substr(0, 12), "HTTP/1.1 200");
}

TEST_F(WebServerTest, StreamsArePacedAsPhonesPushes)
{
    const std::string token = visit();
    approvals.approve(token);
    // A flood of volume commands while the stream is open: of each kind the
    // stream carries a few a second, ending with the last value.
    std::thread flood([&] {
        // Leaves the stream time to open and send the whole state, so that the flood meets a
        // stream already running.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        httplib::Client c("127.0.0.1", web->port());
        httplib::Headers h{{"Cookie", std::string(WebRules::COOKIE) + "=" + token}, {"Origin", origin}};
        // Switching between 80 and 20 makes every command a real change of volume; repeating one
        // value might give nothing to report.
        for (int i = 0; i < 150; ++i)
            c.Post("/command", h, "media.set_volume " + std::to_string(i % 2 ? 20 : 80), "text/plain");
    });
    const std::string live = stream(token, 1500);
    flood.join();
    // If no volume report came at all, the subtraction wraps to a huge number and the upper bound
    // below fails.
    const size_t volumes = zimtest::countOf(live, "data: media.volume ") - 1;  // the first is the whole state's
    EXPECT_GE(volumes, 1u) << live;
    // Four a second over 1.3 s is about 5, and 8 leaves some room for timing.
    EXPECT_LE(volumes, 8u) << "about four a second over the 1.3 s of the flood\n" << live;
}

TEST_F(WebServerTest, OneBrowserOnManyAddressesSendsCommandsAtAPhonesRateAtMost)
{
    const std::string token = visit();
    approvals.approve(token);
    const std::string body = "media.add_volume 1";
    // Asking for the connection to be closed lets raw() return once the answer is in, instead of
    // waiting out its two seconds for each of the 300 requests.
    const std::string request = "POST /command HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(web->port()) +
                                "\r\nOrigin: " + origin + "\r\nCookie: " + WebRules::COOKIE + "=" + token +
                                "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                body;
    // Ten addresses, each well within its own request rate.
    int accepted = 0, limited = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 300; ++i) {
        const std::string r = raw(request, 2000, 0x7f000002u + static_cast<uint32_t>(i % 10));
        if (r.rfind("HTTP/1.1 204", 0) == 0) ++accepted;
        if (r.rfind("HTTP/1.1 429", 0) == 0) ++limited;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // This needs the loop to be quick: 60 at once and 60 a second would let all 300 through after
    // (300 - 60) / 60 = 4 seconds.
    EXPECT_GT(limited, 0);
    // The allowance grows with the time measured: a run of half a second may have 60 + 30 + 5 = 95
    // commands accepted, the 5 being slack.
    EXPECT_LE(accepted, 60 + static_cast<int>(60 * seconds) + 5)
        << "a phone's burst and rate, over " << seconds << " s";
}
