/*
 * Exercises SimulatedPlayer without a service around it. Each mutating call returns a mask of what
 * changed, which the tests compare along with the player's state. Time moves only through advance,
 * in milliseconds, so track ends can be hit exactly. Track indexes count from 0 here.
 */
#include <gtest/gtest.h>

#include <set>

#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"

using namespace zimsvc;

namespace {

// Four short tracks: 10, 20, 30 and 40 seconds.
SimulatedPlayer smallPlayer()
{
    // The lengths all differ, so a position reached after crossing tracks shows which track's
    // length was used.
    return SimulatedPlayer({{"A", "a", 10}, {"B", "b", 20}, {"C", "c", 30}, {"D", "d", 40}});
}

TEST(SimulatedPlayer, BuiltInPlaylistIsLargeAndWellFormed)
{
    const auto& list = builtInPlaylist();
    ASSERT_GE(list.size(), 30u);
    for (const Track& t : list) {
        EXPECT_FALSE(t.artist.empty());
        EXPECT_FALSE(t.title.empty());
        EXPECT_GT(t.seconds, 0);
        // A tab separates shortlist items and a semicolon separates discovery fields, so neither
        // may occur in a name.
        EXPECT_EQ(t.artist.find_first_of("\t;"), std::string::npos);
        EXPECT_EQ(t.title.find_first_of("\t;"), std::string::npos);
    }
}

TEST(SimulatedPlayer, NextAndPrevWrapAround)
{
    SimulatedPlayer p = smallPlayer();
    // Stepping back from index 0 lands on the last track, 3, and the next step forward returns to
    // 0.
    EXPECT_EQ(p.prev(), TRACK | POSITION);
    EXPECT_EQ(p.current(), 3);
    p.next();
    EXPECT_EQ(p.current(), 0);
    p.next();
    EXPECT_EQ(p.current(), 1);
}

TEST(SimulatedPlayer, PositionMovesOnlyWhilePlayingAndCrossesTrackEnds)
{
    SimulatedPlayer p = smallPlayer();
    // A new player is paused, so time passing changes nothing.
    EXPECT_EQ(p.advance(5000), NOTHING);
    EXPECT_EQ(p.positionMs(), 0);

    p.togglePlay();
    EXPECT_EQ(p.advance(4000), POSITION);
    EXPECT_DOUBLE_EQ(p.positionPercent(), 40.0);
    // 6 s ends track A, 21 s more ends B, 3 s into C.
    EXPECT_EQ(p.advance(6000 + 20000 + 3000), TRACK | POSITION);
    EXPECT_EQ(p.current(), 2);
    EXPECT_EQ(p.positionMs(), 3000);
}

TEST(SimulatedPlayer, EndOfListStopsUnlessRepeat)
{
    for (bool repeat : {false, true}) {
        SimulatedPlayer p = smallPlayer();
        p.setRepeat(repeat ? 1 : 0);
        // Choosing a track also starts playback, so no togglePlay is needed. The advance of 41 s
        // overruns the 40 s track by one second: with repeat that second is played on track 0,
        // without it the player stops at the start of the last track.
        p.setTrack(3);
        unsigned changed = p.advance(41000);
        if (repeat) {
            EXPECT_TRUE(p.playing());
            EXPECT_EQ(p.current(), 0);
            EXPECT_EQ(p.positionMs(), 1000);
        } else {
            EXPECT_TRUE(changed & PLAYING);
            EXPECT_FALSE(p.playing());
            EXPECT_EQ(p.current(), 3);
            EXPECT_EQ(p.positionMs(), 0);
        }
    }
}

TEST(SimulatedPlayer, ShuffleVisitsEveryTrackOncePerRound)
{
    SimulatedPlayer p(builtInPlaylist(), 7);
    p.setTrack(5);
    p.setShuffle(1);
    // The starting track counts as visited, so trackCount - 1 steps can fill the set only if no
    // track comes twice.
    std::set<int> seen{p.current()};
    for (int i = 1; i < p.trackCount(); ++i) {
        p.next();
        seen.insert(p.current());
    }
    EXPECT_EQ(static_cast<int>(seen.size()), p.trackCount());
    EXPECT_EQ(p.current() != 5 || p.trackCount() == 1, true);
    // Switching shuffle off keeps the current track and returns to list order.
    int here = p.current();
    p.setShuffle(0);
    EXPECT_EQ(p.current(), here);
    p.next();
    EXPECT_EQ(p.current(), (here + 1) % p.trackCount());
}

TEST(SimulatedPlayer, FlagValuesToggleOrSet)
{
    // Exactly -1 toggles, a positive value switches on, and 0 or any other negative value switches
    // off. The change flag is returned even when the value stays the same, as in the row {1, true,
    // true}.
    const struct {
        int value;
        bool before;
        bool after;
    } rows[] = {
        {-1, false, true}, {-1, true, false}, {1, true, true}, {5, false, true}, {0, true, false}, {-3, true, false},
    };
    for (const auto& r : rows) {
        SimulatedPlayer p = smallPlayer();
        p.setShuffle(r.before ? 1 : 0);
        p.setRepeat(r.before ? 1 : 0);
        EXPECT_EQ(p.setShuffle(r.value), SHUFFLE);
        EXPECT_EQ(p.setRepeat(r.value), REPEAT);
        EXPECT_EQ(p.shuffle(), r.after) << r.value;
        EXPECT_EQ(p.repeat(), r.after) << r.value;
    }
}

TEST(SimulatedPlayer, ValuesAreKeptInRange)
{
    SimulatedPlayer p = smallPlayer();
    p.setVolume(150);
    EXPECT_EQ(p.volume(), 100);
    p.addVolume(-130);
    EXPECT_EQ(p.volume(), 0);
    p.setPositionPercent(-5);
    EXPECT_EQ(p.positionMs(), 0);
    // addPosition works in seconds and stops at the track's end: 99 s on a 10 s track gives 10000
    // ms without moving to the next track. Going back 6 s then leaves 4000.
    p.addPosition(99);
    EXPECT_EQ(p.positionMs(), 10000);
    p.addPosition(-6);
    EXPECT_EQ(p.positionMs(), 4000);
    // With four tracks the valid indexes are 0 to 3; others are refused, not clamped.
    EXPECT_EQ(p.setTrack(4), NOTHING);
    EXPECT_EQ(p.setTrack(-1), NOTHING);
    EXPECT_EQ(p.current(), 0);
}

}  // namespace
