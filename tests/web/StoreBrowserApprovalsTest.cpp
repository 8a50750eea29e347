// A browser is let in as a phone is: the same approved list, the same question.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service/PhoneApprovals.h"
#include "service/web/StoreBrowserApprovals.h"
#include "service/web/WebRules.h"
#include "tests/support/DeviceTest.h"

using namespace zimsvc;
using Status = BrowserApprovals::Status;

namespace {

const uint32_t LAN = 0xc0a80114;  // 192.168.1.20

// Each test gets its own PhoneApprovals on a config folder below scratch, with every log line
// captured. There is no desktop to ask on, so `logged` shows whether the owner was asked.
class StoreBrowserApprovalsTest : public zimtest::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ApprovalOptions o;
        o.folder = (scratch / "config").string();
        o.log = [this](const std::string& line) { logged.push_back(line); };
        approvals = std::make_shared<PhoneApprovals>(o, nullptr);
        ASSERT_TRUE(approvals->open());
    }
    std::shared_ptr<PhoneApprovals> approvals;
    std::vector<std::string> logged;
    const std::string token = WebRules::newToken();
};

}  // namespace

TEST_F(StoreBrowserApprovalsTest, StrangerWaitsUntilTheOwnerApprovesItsToken)
{
    StoreBrowserApprovals browsers(approvals);
    // The last argument says whether this request may put the question to the owner. The answer is
    // WAITING either way, so only the log tells the two calls apart.
    EXPECT_EQ(browsers.admit(token, "web browser (Android)", LAN, false), Status::WAITING);
    EXPECT_TRUE(logged.empty()) << "a command alone asks nobody";
    EXPECT_EQ(browsers.admit(token, "web browser (Android)", LAN, true), Status::WAITING);
    EXPECT_FALSE(logged.empty()) << "without a desktop the question is a log line";
    for (const std::string& line : logged) EXPECT_EQ(line.find(token), std::string::npos) << "the token is secret";

    Client client;
    client.kind = ApprovalStore::KIND_BROWSER;
    client.id = token;
    // The approval goes straight into the store, and the existing `browsers` object must honour it
    // on its next call without being rebuilt.
    ASSERT_TRUE(approvals->store().approve(client)) << approvals->store().error();
    EXPECT_EQ(browsers.admit(token, "web browser (Android)", LAN, false), Status::ADMITTED);
    EXPECT_EQ(browsers.admit(WebRules::newToken(), "another", LAN, false), Status::WAITING) << "per token";
}

TEST_F(StoreBrowserApprovalsTest, ThisPcsOwnBrowserAndMalformedTokens)
{
    StoreBrowserApprovals browsers(approvals);
    // 0x7f000001 is 127.0.0.1. This token was never approved, so the address alone admits it.
    EXPECT_EQ(browsers.admit(token, "web browser", 0x7f000001, false), Status::ADMITTED);
    // The form of the token outranks the address: loopback does not help a malformed one, and
    // asking is no way round it.
    EXPECT_EQ(browsers.admit("not-a-token", "web browser", 0x7f000001, true), Status::DENIED);
    StoreBrowserApprovals open(nullptr);
    EXPECT_EQ(open.admit(token, "web browser", LAN, false), Status::ADMITTED) << "without approvals, as phones";
}
