#pragma once
// The simulated media player: a playlist, a position that moves while playing,
// volume, shuffle and repeat. Every operation returns what changed, so the
// service can report exactly that.

#include <random>
#include <vector>

#include "service/Track.h"

namespace zimsvc {

enum Change : unsigned {
    kNothing = 0,
    kTrack = 1u << 0,
    kPosition = 1u << 1,
    kPlaying = 1u << 2,
    kVolume = 1u << 3,
    kShuffle = 1u << 4,
    kRepeat = 1u << 5,
};

class Player {
public:
    // An empty playlist gets one silent track, so there is always a current track.
    explicit Player(std::vector<Track> tracks, unsigned seed = 1);

    int trackCount() const { return static_cast<int>(m_tracks.size()); }
    int current() const { return m_current; }  // 0-based
    const Track& track() const { return m_tracks[static_cast<size_t>(m_current)]; }
    const Track& trackAt(int index) const { return m_tracks[static_cast<size_t>(index)]; }
    long long positionMs() const { return m_posMs; }
    long long durationMs() const { return track().seconds * 1000LL; }
    double positionPercent() const;
    bool playing() const { return m_playing; }
    double volume() const { return m_volume; }
    bool shuffle() const { return m_shuffle; }
    bool repeat() const { return m_repeat; }

    unsigned togglePlay();
    unsigned prev();  // the previous track in play order, wrapping
    unsigned next();  // the next track in play order, wrapping
    unsigned addPosition(double seconds);
    unsigned setPositionPercent(double percent);
    unsigned setVolume(double percent);
    unsigned addVolume(double percent);
    // -1 toggles; above 0 on; otherwise off.
    unsigned setShuffle(int value);
    unsigned setRepeat(int value);
    // Jumps to a track (0-based) and plays it; an index outside the list changes nothing.
    unsigned setTrack(int index);

    // Time passes. At the end of a track the next one in play order starts; after
    // the last one the order starts again with repeat on, else playing stops.
    unsigned advance(long long ms);

private:
    void buildOrder();
    unsigned goTo(int orderPos);

    std::vector<Track> m_tracks;
    std::vector<int> m_order;  // play order: identity, or a shuffle starting at the current track
    int m_orderPos = 0;
    int m_current = 0;
    long long m_posMs = 0;
    bool m_playing = false;
    double m_volume = 80;
    bool m_shuffle = false;
    bool m_repeat = false;
    std::mt19937 m_rng;
};

}  // namespace zimsvc
