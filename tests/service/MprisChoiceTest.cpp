// Which player is driven, decided from what is known of each: the playing one,
// the one that started last among several, else the one active last; and the
// choice sticks while the driven one is there and no other starts playing.

#include <gtest/gtest.h>

#include <vector>

#include "service/bus/MprisChoice.h"

using namespace zimsvc;

namespace {

using Reason = PlayerChoice::Reason;

// ready, playing, playingSince, lastActive
const PlayerCandidate QUIET_OLD{true, false, 0, 1};
const PlayerCandidate QUIET_NEW{true, false, 0, 9};
const PlayerCandidate PLAYING_OLD{true, true, 2, 3};
const PlayerCandidate PLAYING_NEW{true, true, 7, 8};
const PlayerCandidate STARTING{false, true, 10, 11};  // its player properties have not arrived

TEST(MprisChoice, ThePlayingOneElseTheActiveOneAndTheChoiceSticks)
{
    const struct {
        const char* what;
        std::vector<PlayerCandidate> players;
        int driven;
        int chosen;
        Reason reason;
    } rows[] = {
        {"no players", {}, -1, -1, Reason::NONE},
        {"one not ready yet is not driven", {STARTING}, -1, -1, Reason::NONE},
        {"the only one", {QUIET_OLD}, -1, 0, Reason::ONLY_ONE},
        {"the only one, not ready one beside it", {STARTING, QUIET_OLD}, -1, 1, Reason::ONLY_ONE},
        {"none driven: the one active last", {QUIET_OLD, QUIET_NEW}, -1, 1, Reason::ACTIVE_LAST},
        {"none driven: the one active last, either order", {QUIET_NEW, QUIET_OLD}, -1, 0, Reason::ACTIVE_LAST},
        {"none driven: the playing one beats a later change", {PLAYING_OLD, QUIET_NEW}, -1, 0, Reason::PLAYING},
        {"none driven: of two playing, the one that started last", {PLAYING_NEW, PLAYING_OLD}, -1, 0, Reason::PLAYING},
        {"driven and quiet: another's later change does not take over", {QUIET_OLD, QUIET_NEW}, 0, 0, Reason::KEPT},
        {"driven and quiet: one that plays takes over", {QUIET_NEW, PLAYING_OLD}, 0, 1, Reason::PLAYING},
        {"driven and playing: one that started later takes over", {PLAYING_OLD, PLAYING_NEW}, 0, 1, Reason::PLAYING},
        {"driven and playing: one that started earlier does not", {PLAYING_OLD, PLAYING_NEW}, 1, 1, Reason::KEPT},
        {"driven and playing: a quiet one does not", {PLAYING_OLD, QUIET_NEW}, 0, 0, Reason::KEPT},
        {"one not ready does not take over, playing or not", {QUIET_OLD, STARTING}, 0, 0, Reason::KEPT},
        {"a driven index out of range counts as none", {QUIET_OLD, QUIET_NEW}, 5, 1, Reason::ACTIVE_LAST},
    };
    for (const auto& r : rows) {
        PlayerChoice c = choosePlayer(r.players, r.driven);
        EXPECT_EQ(c.index, r.chosen) << r.what;
        EXPECT_EQ(c.reason, r.reason) << r.what << ": " << reasonText(c.reason);
    }
}

}  // namespace
