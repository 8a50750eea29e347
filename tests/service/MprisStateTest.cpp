// One player's properties read without a bus: what each changes, and where the
// position is meanwhile by the service's clock.

#include <gtest/gtest.h>

#include <string>

#include "service/bus/MprisState.h"
#include "service/players/Player.h"

using namespace zimsvc;

namespace {

PropertyMap track(const std::string& id, const std::string& title, int64_t lengthUs)
{
    PropertyMap m;
    m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(id));
    m["xesam:title"] = sdbus::Variant(title);
    m["mpris:length"] = sdbus::Variant(lengthUs);
    return m;
}

TEST(MprisState, EachPropertyChangesWhatItNames)
{
    const struct {
        const char* what;
        PropertyMap props;
        unsigned changes;
        bool askPosition;
    } rows[] = {
        {"status", {{"PlaybackStatus", sdbus::Variant(std::string("Playing"))}}, PLAYING | POSITION, true},
        {"a new track", {{"Metadata", sdbus::Variant(track("/t/2", "Two", 5'000'000))}}, TRACK | POSITION, true},
        {"volume as an integer", {{"Volume", sdbus::Variant(int32_t{1})}}, VOLUME, false},
        {"shuffle", {{"Shuffle", sdbus::Variant(true)}}, SHUFFLE, false},
        {"loop", {{"LoopStatus", sdbus::Variant(std::string("Track"))}}, REPEAT, false},
        {"position", {{"Position", sdbus::Variant(int64_t{1'000'000})}}, POSITION, false},
        {"rate alone: no report", {{"Rate", sdbus::Variant(2.0)}}, NOTHING, false},
        {"metadata of the wrong type is left alone", {{"Metadata", sdbus::Variant(std::string("x"))}}, NOTHING, false},
        {"unknown keys", {{"CanGoNext", sdbus::Variant(true)}}, NOTHING, false},
    };
    for (const auto& r : rows) {
        MprisState s;
        MprisState::Applied a = s.applyPlayer(r.props, 0);
        EXPECT_EQ(a.changes, r.changes) << r.what;
        EXPECT_EQ(a.askPosition, r.askPosition) << r.what;
    }
    MprisState root;
    MprisState::Applied a = root.applyRoot(
        {{"Identity", sdbus::Variant(std::string("VLC media player"))}, {"HasTrackList", sdbus::Variant(false)}});
    EXPECT_EQ(a.changes, APP);
    EXPECT_EQ(root.identity, "VLC media player");
    EXPECT_TRUE(a.askTracks) << "the track list is asked for whatever HasTrackList says";
}

TEST(MprisState, ThePositionMovesWhilePlayingAndStaysWhenPaused)
{
    MprisState s;
    s.applyPlayer({{"Metadata", sdbus::Variant(track("/t/1", "One", 10'000'000))}}, 0);
    s.setPosition(2'000'000, 0);
    EXPECT_TRUE(s.applyPlayer({{"PlaybackStatus", sdbus::Variant(std::string("Playing"))}}, 0).startedPlaying);
    EXPECT_EQ(s.estimateUs(1500), 3'500'000);
    // Paused, the estimate so far is kept: no jump back to the last known position.
    EXPECT_FALSE(s.applyPlayer({{"PlaybackStatus", sdbus::Variant(std::string("Paused"))}}, 1500).startedPlaying);
    EXPECT_EQ(s.estimateUs(9000), 3'500'000);
    // At twice the speed, from where it was.
    s.applyPlayer({{"PlaybackStatus", sdbus::Variant(std::string("Playing"))}, {"Rate", sdbus::Variant(2.0)}}, 9000);
    EXPECT_EQ(s.estimateUs(10'000), 5'500'000);
    // Never past the track's end; the same track again keeps the position.
    EXPECT_EQ(s.estimateUs(60'000), 10'000'000);
    EXPECT_FALSE(s.applyPlayer({{"Metadata", sdbus::Variant(track("/t/1", "One", 10'000'000))}}, 10'000).askPosition);
    EXPECT_EQ(s.estimateUs(10'000), 5'500'000);
    // A new track starts at its beginning.
    s.applyPlayer({{"Metadata", sdbus::Variant(track("/t/2", "Two", 10'000'000))}}, 10'000);
    EXPECT_EQ(s.estimateUs(10'000), 0);
}

}  // namespace
