#pragma once
// What the service drives: a media player seen through the few things the remote
// shows and the commands it sends. Commands return what changed at once; a real
// player answers later, and those changes come out of process(), which the loop
// calls when the player's poll source is ready or its timeout passed.

#include <string>

namespace zimsvc {

enum Change : unsigned {
    NOTHING = 0,
    TRACK = 1u << 0,
    POSITION = 1u << 1,
    PLAYING = 1u << 2,
    VOLUME = 1u << 3,
    SHUFFLE = 1u << 4,
    REPEAT = 1u << 5,
    APP = 1u << 6,   // another player, or the player's name
    LIST = 1u << 7,  // the playlist around the current track
    EVERYTHING = (1u << 8) - 1,
};

class Player {
public:
    virtual ~Player() = default;

    virtual std::string appName() const = 0;
    // Whether there is a player behind this one to drive; without one the
    // position report says nothing (the remote's line below the name is blank).
    virtual bool present() const { return true; }
    virtual int trackCount() const = 0;                                // at least 1
    virtual int current() const = 0;                                   // 0-based
    virtual std::string itemText(int index) const = 0;                 // "Artist - Title", or what is known
    virtual std::string title() const { return itemText(current()); }  // of what plays now
    virtual long long positionMs() const = 0;
    virtual long long durationMs() const = 0;  // 0 when unknown
    double positionPercent() const;
    virtual bool playing() const = 0;
    virtual double volume() const = 0;  // percent
    virtual bool shuffle() const = 0;
    virtual bool repeat() const = 0;

    virtual unsigned togglePlay() = 0;
    virtual unsigned prev() = 0;
    virtual unsigned next() = 0;
    virtual unsigned addPosition(double seconds) = 0;
    virtual unsigned setPositionPercent(double percent) = 0;
    virtual unsigned setVolume(double percent) = 0;
    virtual unsigned addVolume(double percent) = 0;
    // -1 toggles; above 0 on; otherwise off.
    virtual unsigned setShuffle(int value) = 0;
    virtual unsigned setRepeat(int value) = 0;
    // Jumps to a track (0-based) and plays it; an index outside the list changes nothing.
    virtual unsigned setTrack(int index) = 0;
    // Time passes on the service's clock.
    virtual unsigned advance(long long ms) = 0;

    // A descriptor the loop polls for the player (fd < 0: none), and the longest
    // the loop may wait before calling process() (-1: no limit).
    struct PollSource {
        int fd = -1;
        short events = 0;
        int timeoutMs = -1;
    };
    virtual PollSource pollSource() const { return {}; }
    // Handles what arrived from the player; returns what changed on its side.
    virtual unsigned process() { return NOTHING; }
};

}  // namespace zimsvc
