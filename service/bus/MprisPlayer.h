#pragma once
// The PC's own media players, through their MPRIS objects on the D-Bus session
// bus. Every player on the bus is followed (they come, go and restart); the one
// driven is the one playing, else the one most recently active, among those the
// pin allows. A player is its unique bus name, however many well-known names it
// takes: only what that connection says counts, and commands go to it alone.
// Commands are sent without waiting for the answer; what the players change
// arrives as signals on the bus connection, which the service's loop polls, and
// comes out of process() as reports. When the bus goes away the service has no
// player until it is back.
//
// In parts: MprisBus (the connection, its reconnects, who owns which name),
// MprisApp (one player program: its signals and questions) with MprisState (what
// its properties say), and choosePlayer (MprisChoice.h, which one is driven).

#include <memory>
#include <string>

#include "service/players/Player.h"

namespace zimsvc {

class MprisPlayer : public Player {
public:
    struct Options {
        std::string busAddress;  // empty: the session bus of this user
        std::string pinned;      // bus name suffix ("vlc", "mpv", "vlc.*"), empty: any player
    };

    // Whether a pin allows a bus name: "mpv" is org.mpris.MediaPlayer2.mpv alone;
    // "mpv.*" is that and every org.mpris.MediaPlayer2.mpv.instanceN. The pin may
    // also be written as the whole bus name.
    static bool pinMatches(const std::string& pin, const std::string& busName);

    explicit MprisPlayer(const Options& options);
    ~MprisPlayer() override;
    MprisPlayer(const MprisPlayer&) = delete;
    MprisPlayer& operator=(const MprisPlayer&) = delete;

    // False while the bus cannot be reached; error() says why in one line.
    bool ok() const;
    const std::string& error() const;
    // The bus name of the player driven now, empty with none.
    std::string activeName() const;

    std::string appName() const override;
    bool present() const override;
    int trackCount() const override;
    int current() const override;
    std::string itemText(int index) const override;
    // The current track's own metadata, also when the track list does not hold it.
    std::string title() const override;
    long long positionMs() const override;
    long long durationMs() const override;
    bool playing() const override;
    double volume() const override;
    bool shuffle() const override;
    bool repeat() const override;

    unsigned togglePlay() override;
    unsigned prev() override;
    unsigned next() override;
    unsigned addPosition(double seconds) override;
    unsigned setPositionPercent(double percent) override;
    unsigned setVolume(double percent) override;
    unsigned addVolume(double percent) override;
    unsigned setShuffle(int value) override;
    unsigned setRepeat(int value) override;
    unsigned setTrack(int index) override;
    unsigned advance(long long ms) override;

    PollSource pollSource() const override;
    unsigned process() override;

    static constexpr const char* NO_PLAYER = "no player";

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zimsvc
