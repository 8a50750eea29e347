#pragma once
// A media player for tests: an MPRIS object on a (private) bus that records the
// calls it gets and changes its own properties on cue, announcing each change
// the way players do (PropertiesChanged, Seeked). It answers only while pump()
// runs, which a test calls from its own waiting loop: no threads. Options make
// it behave as some real players do: late to publish its object, a track list
// it denies having, a second bus name on the same connection.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zimtest {

class FakeMprisPlayer {
public:
    struct Track {
        std::string id;  // object path, e.g. "/t/1"
        std::string title;
        std::vector<std::string> artists;
        std::string url;
        int64_t lengthUs = 0;
    };

    // How it behaves as real players do.
    struct Options {
        bool trackList = false;  // it has the TrackList interface
        // What HasTrackList says: -1 the truth (trackList), 0 false, 1 true.
        int claimsTrackList = -1;
        // It takes its name first and publishes its object this long after,
        // when pump() runs then: until then every call to it fails.
        int publishAfterMs = 0;
        // More names the same connection takes (suffixes, after the first).
        std::vector<std::string> moreNames;
    };

    // Claims org.mpris.MediaPlayer2.<suffix> on the bus at `address`.
    FakeMprisPlayer(const std::string& address, const std::string& suffix, const std::string& identity,
                    bool withTrackList = false);
    FakeMprisPlayer(const std::string& address, const std::string& suffix, const std::string& identity,
                    const Options& options);
    ~FakeMprisPlayer();

    bool ok() const { return m_bus != nullptr && m_why.empty(); }
    bool published() const { return m_object != nullptr; }
    // The unique name of its connection.
    std::string uniqueName() const;
    const std::string& why() const { return m_why; }

    // Answers whatever waits; returns whether anything did.
    bool pump();
    int fd() const;

    // Calls received, as "Next", "Seek -6000000", "SetPosition /t/1 100000000",
    // "Set Volume 0.425", "Set Shuffle true", "Set LoopStatus Playlist", "GoTo /t/2".
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    // Each changes the property and announces it.
    void setStatus(const std::string& status);  // "Playing", "Paused", "Stopped"
    void setTrack(const Track& track);          // the current track's metadata
    void setVolume(double volume);
    void setShuffle(bool on);
    void setLoopStatus(const std::string& loop);  // "None", "Track", "Playlist"
    void setIdentity(const std::string& identity);
    void seek(int64_t positionUs);                     // the Seeked signal
    void setTracks(const std::vector<Track>& tracks);  // the track list (TrackListReplaced)
    // Leaves the bus, as a player that quits.
    void quit();

private:
    void publish();
    void record(const std::string& call) { m_calls.push_back(call); }

    std::unique_ptr<sdbus::IConnection> m_bus;
    std::unique_ptr<sdbus::IObject> m_object;
    std::string m_why;
    std::vector<std::string> m_calls;

    std::string m_identity;
    Options m_options;
    std::chrono::steady_clock::time_point m_publishAt;
    std::string m_status = "Stopped";
    Track m_track;
    double m_volume = 1.0;
    bool m_shuffle = false;
    std::string m_loop = "None";
    int64_t m_positionUs = 0;
    std::vector<Track> m_tracks;
};

}  // namespace zimtest
