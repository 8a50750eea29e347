/*
 * Turns property maps into plain fields and tells the caller, through Applied, what to report and
 * what to ask the player next. A position is kept as a pair, the value and the clock time it held;
 * estimateUs() extends it from there. So whatever changes the speed of play first stores the
 * estimate as the new base.
 */
#include "service/bus/MprisState.h"

#include <algorithm>

#include "service/players/Player.h"

namespace zimsvc {

MprisState::Applied MprisState::applyPlayer(const PropertyMap& props, long long nowMs)
{
    Applied a;
    for (const auto& [key, value] : props) {
        if (key == "PlaybackStatus") {
            // The estimate so far becomes the base, so a pause does not jump back.
            setPosition(estimateUs(nowMs), nowMs);
            bool was = playing;
            playing = toText(value) == "Playing";
            // Only the step from not playing to playing counts; a repeated "Playing" does not.
            if (playing && !was) a.startedPlaying = true;
            a.changes |= PLAYING | POSITION;
            a.askPosition = true;
        } else if (key == "Metadata" && value.peekValueType() == "a{sv}") {
            TrackInfo t = trackInfo(value.get<PropertyMap>());
            // The text is compared too, so a new title under an unchanged id counts as a new
            // track.
            if (t.id != track.id || t.text != track.text) {
                // A new track starts at its beginning until the player says otherwise.
                setPosition(0, nowMs);
                a.askPosition = true;
            }
            track = t;
            a.changes |= TRACK | POSITION;
        } else if (key == "Volume") {
            volume = toDouble(value, volume);
            a.changes |= VOLUME;
        } else if (key == "Shuffle") {
            shuffle = toBool(value, shuffle);
            a.changes |= SHUFFLE;
        } else if (key == "LoopStatus") {
            // Both "Track" and "Playlist" count as repeating.
            repeat = toText(value) != "None";
            a.changes |= REPEAT;
        } else if (key == "Position") {
            setPosition(toInt64(value, positionUs), nowMs);
            a.changes |= POSITION;
        } else if (key == "Rate") {
            // Time already played is counted at the old rate before the new one takes over.
            setPosition(estimateUs(nowMs), nowMs);
            rate = toDouble(value, 1);
        }
    }
    return a;
}

MprisState::Applied MprisState::applyRoot(const PropertyMap& props)
{
    Applied a;
    for (const auto& [key, value] : props) {
        if (key == "Identity") {
            identity = toText(value);
            a.changes |= APP;
        } else if (key == "HasTrackList") {
            hasTrackList = toBool(value);
            a.askTracks = true;
        }
    }
    return a;
}

int64_t MprisState::estimateUs(long long nowMs) const
{
    double us = static_cast<double>(positionUs);
    // Milliseconds become microseconds: base 10000000, 500 ms later at rate 2, gives 11000000.
    if (playing) us += static_cast<double>(nowMs - positionAtMs) * 1000.0 * rate;
    us = std::max(0.0, us);
    if (track.lengthUs > 0) us = std::min(us, static_cast<double>(track.lengthUs));
    return static_cast<int64_t>(us);
}

void MprisState::setPosition(int64_t us, long long nowMs)
{
    positionUs = us;
    positionAtMs = nowMs;
}

int MprisState::currentIndex() const
{
    // Otherwise an empty id would match the first list entry that has none.
    if (track.id.empty()) return -1;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == track.id) return static_cast<int>(i);
    return -1;
}

}  // namespace zimsvc
