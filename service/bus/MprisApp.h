#pragma once
// One player program on the bus: one unique connection, under one or more
// org.mpris.MediaPlayer2.* names (VLC takes two), and what it has said about
// itself. Only what that connection says counts, and calls go to it alone.
//
// Players are followed as they really are: one that takes its name before it
// publishes its object fails the first GetAll, and is asked again on its next
// signal and every few seconds while it owns a name; the track list is read
// whenever its interface answers, whatever HasTrackList claims.

#include <sdbus-c++/sdbus-c++.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "service/bus/MprisCall.h"
#include "service/bus/MprisState.h"

namespace zimsvc {

class MprisApp {
public:
    // An interface that failed is asked again after this wait, doubling up to the last.
    static constexpr long long FIRST_ASK_AGAIN_MS = 500;
    static constexpr long long LAST_ASK_AGAIN_MS = 4000;

    // What it changed (Change bits), said after each property change, signal or answer.
    using Changed = std::function<void(MprisApp&, unsigned changes, bool startedPlaying)>;

    // `clockMs` is the service's clock, read whenever a position arrives.
    MprisApp(sdbus::IConnection& bus, std::string owner, const long long& clockMs, Changed changed);
    ~MprisApp();
    MprisApp(const MprisApp&) = delete;
    MprisApp& operator=(const MprisApp&) = delete;

    // Starts following it: its signals, and the first questions. False with `why` set.
    bool follow(std::string& why);

    const std::string& owner() const { return m_owner; }
    // Its well-known names; it is followed while it has one.
    void addName(const std::string& name) { m_names.insert(name); }
    void removeName(const std::string& name) { m_names.erase(name); }
    bool hasName(const std::string& name) const { return m_names.count(name) != 0; }
    bool nameless() const { return m_names.empty(); }
    // The name it is known by: the shortest (vlc before vlc.instance4242).
    std::string name() const;
    // Every name, for the log ("org.mpris.MediaPlayer2.vlc and ...vlc.instance4242").
    std::string names() const;
    // Its identity, else its name without the MPRIS prefix.
    std::string displayName() const;

    // Whether its player properties arrived (and its root ones, or they failed):
    // until then it is not driven. Once ready it stays so while it is followed.
    bool ready() const { return m_ready; }
    const MprisState& state() const { return m_state; }
    int64_t estimateUs() const { return m_state.estimateUs(m_clockMs); }

    // Asks again what failed, when due.
    void process();
    // How long until it wants process() again, in ms (-1: nothing waits).
    long long waitMs() const;
    // The position, from the player (the estimate drifts).
    void fetchPosition();

    // A command, sent without waiting; a failure is logged.
    template <class... Args> void call(const std::string& iface, const std::string& method, Args&&... args)
    {
        mprisAsk(
            *m_proxy, iface, method, [this, method](const sdbus::Error* e) { complain(method, e); },
            std::forward<Args>(args)...);
    }
    void setPlayerProperty(const std::string& property, const sdbus::Variant& value);

    // The choice's bookkeeping: serial numbers of the player's one counter.
    long long lastActive = 0;
    long long playingSince = 0;

private:
    enum class Asked { ASKING, ANSWERED, FAILED };

    bool fromOwner() const;
    void complain(const std::string& what, const sdbus::Error* e) const;
    void fetchAll(bool root);
    void fetchTracks();
    void askAgainSoon();
    void apply(const MprisState::Applied& a);
    void report(unsigned changes, bool startedPlaying = false);
    void updateReady();

    sdbus::IConnection& m_bus;
    std::string m_owner;
    std::set<std::string> m_names;
    const long long& m_clockMs;
    Changed m_changed;
    std::unique_ptr<sdbus::IProxy> m_proxy;
    MprisState m_state;
    Asked m_root = Asked::ASKING;
    Asked m_player = Asked::ASKING;
    // While an interface failed: when to ask again, and the wait after that.
    long long m_askAgainAtMs = -1;
    long long m_askAgainDelayMs = FIRST_ASK_AGAIN_MS;
    bool m_saidFailure = false;
    bool m_ready = false;
};

}  // namespace zimsvc
