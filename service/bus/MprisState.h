#pragma once
// What one player has told about itself, read from its MPRIS properties: the
// root interface's (its name, whether it claims a track list) and the player
// interface's (status, track, position, volume, shuffle, loop). Decoding only:
// no bus is needed to build or change one, so every property can be tried alone.

#include <cstdint>
#include <string>
#include <vector>

#include "service/bus/MprisMetadata.h"

namespace zimsvc {

struct MprisState {
    std::string identity;
    bool playing = false;
    double volume = 1;
    bool shuffle = false;
    bool repeat = false;
    TrackInfo track;
    int64_t positionUs = 0;
    long long positionAtMs = 0;  // when positionUs was true, on the service's clock
    double rate = 1;
    // What the root interface claims; the track list is read whether or not it
    // does, since some players say false and answer all the same.
    bool hasTrackList = false;
    std::vector<TrackInfo> tracks;

    // What a property map changed (Change bits), and what it asks of the caller.
    struct Applied {
        unsigned changes = 0;
        bool askPosition = false;     // the position is stale: ask the player for it
        bool startedPlaying = false;  // it went from not playing to playing
        bool askTracks = false;       // the track list may have changed
    };
    Applied applyPlayer(const PropertyMap& props, long long nowMs);
    Applied applyRoot(const PropertyMap& props);

    // Where the player is now: its last known position, moved on by the time
    // since while it plays, within the track.
    int64_t estimateUs(long long nowMs) const;
    void setPosition(int64_t us, long long nowMs);

    // The current track's place in the track list, -1 when it is not in it.
    int currentIndex() const;
};

}  // namespace zimsvc
