#pragma once
// The simulated media player: a playlist, a position that moves while playing,
// volume, shuffle and repeat. Every operation returns what changed, so the
// service can report exactly that.

#include <random>
#include <vector>

#include "service/players/Player.h"
#include "service/players/Track.h"

namespace zimsvc {

class SimulatedPlayer : public Player {
public:
    // An empty playlist gets one silent track, so there is always a current track.
    explicit SimulatedPlayer(std::vector<Track> tracks, unsigned seed = 1);

    std::string appName() const override { return "Stand-in Player"; }
    std::string itemText(int index) const override;

    int trackCount() const override { return static_cast<int>(m_tracks.size()); }
    int current() const override { return m_current; }  // 0-based
    const Track& track() const { return m_tracks[static_cast<size_t>(m_current)]; }
    const Track& trackAt(int index) const { return m_tracks[static_cast<size_t>(index)]; }
    long long positionMs() const override { return m_posMs; }
    long long durationMs() const override { return track().seconds * 1000LL; }
    bool playing() const override { return m_playing; }
    double volume() const override { return m_volume; }
    bool shuffle() const override { return m_shuffle; }
    bool repeat() const override { return m_repeat; }

    unsigned togglePlay() override;
    unsigned prev() override;  // the previous track in play order, wrapping
    unsigned next() override;  // the next track in play order, wrapping
    unsigned addPosition(double seconds) override;
    unsigned setPositionPercent(double percent) override;
    unsigned setVolume(double percent) override;
    unsigned addVolume(double percent) override;
    // -1 toggles; above 0 on; otherwise off.
    unsigned setShuffle(int value) override;
    unsigned setRepeat(int value) override;
    // Jumps to a track (0-based) and plays it; an index outside the list changes nothing.
    unsigned setTrack(int index) override;

    // Time passes. At the end of a track the next one in play order starts; after
    // the last one the order starts again with repeat on, else playing stops.
    unsigned advance(long long ms) override;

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
