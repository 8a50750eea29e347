/*
 * Follows the allowed player programs on the bus, one MprisApp per unique owner, and sends getters
 * and commands to the one that active points at. Bus events enter through owned(), released() and
 * lost(), an app's own news through changed(), and choose() settles who is driven. What changed
 * gathers as bits in pending until process() hands them out and clears them. Commands return
 * NOTHING, because their effect is reported once the player announces it. Time comes from
 * advance() alone, so the caller has to feed it for estimates and waits to move.
 */
#include "service/bus/MprisPlayer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "service/bus/MprisApp.h"
#include "service/bus/MprisBus.h"
#include "service/bus/MprisChoice.h"
#include "service/log/ServiceLog.h"

namespace zimsvc {

namespace {

const std::string PREFIX = MprisBus::PLAYER_PREFIX;
const std::string PLAYER_IFACE = "org.mpris.MediaPlayer2.Player";
const std::string TRACK_LIST_IFACE = "org.mpris.MediaPlayer2.TrackList";
// Counted in playing time only: advance() does not add to sinceResync while the driven player is
// paused.
constexpr long long RESYNC_EVERY_MS = 1000;
const std::string INSTANCE = ".instance";

// -1 toggles; otherwise only a positive value switches on, so 0 and -2 both mean off.
bool flag(int value, bool now) { return value == -1 ? !now : value > 0; }

bool allDigits(const std::string& s)
{
    // The empty check matters: all_of is true for an empty string, and "vlc.instance" without a
    // number must not pass.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The parts together: the bus and its names (MprisBus), one MprisApp per
// player program, and the choice among them (choosePlayer).
struct MprisPlayer::Impl {
    Options options;
    // Declared before apps and so destroyed after them, since each app is built on its connection.
    std::unique_ptr<MprisBus> bus;
    std::map<std::string, std::unique_ptr<MprisApp>> apps;  // by unique name
    // Not owned: points into apps or is null, and has to be cleared before its entry is erased.
    MprisApp* active = nullptr;
    unsigned pending = NOTHING;
    long long clockMs = 0;
    long long sinceResync = 0;
    // Orders events, not time: two changes within one clock step still get different numbers.
    long long serial = 0;

    bool follows(const std::string& name) const { return options.pinned.empty() || pinMatches(options.pinned, name); }

    std::string noneText(const char* when) const
    {
        return std::string("no player to drive") + when + ": " +
               (options.pinned.empty() ? "none on the bus" : "none matches --mpris-player " + options.pinned);
    }

    void choose()
    {
        // order and candidates are filled in step, so the index that choosePlayer() returns leads
        // back to the app. driven stays -1 when nobody is driven yet.
        std::vector<MprisApp*> order;
        std::vector<PlayerCandidate> candidates;
        int driven = -1;
        for (auto& [owner, app] : apps) {
            if (app.get() == active) driven = static_cast<int>(order.size());
            order.push_back(app.get());
            candidates.push_back({app->ready(), app->state().playing, app->playingSince, app->lastActive});
        }
        PlayerChoice choice = choosePlayer(candidates, driven);
        MprisApp* best = choice.index < 0 ? nullptr : order[static_cast<size_t>(choice.index)];
        if (best == active) return;
        active = best;
        // Every getter now answers from another player, so all of it has to be reported again.
        pending |= EVERYTHING;
        if (!best) return ServiceLog::info(noneText(""));
        std::string pin = options.pinned.empty() ? "" : "--mpris-player " + options.pinned + " names it; ";
        std::string why = choice.reason == PlayerChoice::Reason::ONLY_ONE && !pin.empty()
                              ? pin + "no other matches"
                              : pin + reasonText(choice.reason);
        ServiceLog::info("driving " + best->displayName() + " (" + best->names() + ", " + best->owner() + "): " + why);
    }

    void changed(MprisApp& app, unsigned what, bool startedPlaying)
    {
        // A start takes two numbers: from serial 4, lastActive becomes 5 and playingSince 6. Both
        // are set before choose(), which compares them.
        app.lastActive = ++serial;
        if (startedPlaying) app.playingSince = ++serial;
        MprisApp* before = active;
        choose();
        // Changes of a player that is not driven are dropped here. If choose() has just switched
        // to this app, EVERYTHING is already pending.
        if (active == &app && before == &app) pending |= what;
    }

    // A name of a player program: the program is one player however many names it takes.
    void owned(const std::string& name, const std::string& owner)
    {
        // A name has one owner: one that moved without our hearing it leaves the old one.
        for (auto it = apps.begin(); it != apps.end();)
            it = it->first != owner && it->second->hasName(name) ? released(name, it->first) : std::next(it);
        // A known owner only gains a name. Building a second app for it would make one program
        // count as two players.
        auto found = apps.find(owner);
        if (found != apps.end()) {
            found->second->addName(name);
            return;
        }
        auto app =
            std::make_unique<MprisApp>(bus->connection(), owner, clockMs,
                                       [this](MprisApp& a, unsigned what, bool started) { changed(a, what, started); });
        app->addName(name);
        std::string why;
        // An app that cannot be followed never enters the map and is destroyed on return.
        if (!app->follow(why)) return ServiceLog::warning("cannot follow " + name + ": " + why);
        // Entering the map does not make it the driven one; choose() runs when the app reports a
        // change through its callback.
        apps[owner] = std::move(app);
    }

    // Returns the entry after the program's, which goes when its last name does.
    std::map<std::string, std::unique_ptr<MprisApp>>::iterator released(const std::string& name,
                                                                        const std::string& owner)
    {
        auto it = apps.find(owner);
        if (it == apps.end()) return apps.end();
        it->second->removeName(name);
        if (!it->second->nameless()) return std::next(it);
        // Noted before the erase, because afterwards the app is gone and active has been cleared.
        const bool wasDriven = active == it->second.get();
        if (wasDriven) {
            ServiceLog::info(active->displayName() + " (" + name + ") quit; it was the player driven");
            active = nullptr;
            pending |= EVERYTHING;
        }
        // choose() only reads the map, so this iterator stays valid for the loop in owned().
        auto next = apps.erase(it);
        choose();
        // With active already null, choose() returns without a word when it finds nobody, so the
        // log line is written here.
        if (wasDriven && !active) ServiceLog::info(noneText(""));
        return next;
    }

    void lost()
    {
        if (active) ServiceLog::info("no player driven while the bus is away");
        // Cleared before the apps it points into. The clock and serial run on, so players found
        // after a reconnect rank later than anything before.
        active = nullptr;
        apps.clear();
        pending |= EVERYTHING;
    }

    // A command to the driven player; with none, nothing happens.
    template <class... Args> void call(const std::string& iface, const std::string& method, Args&&... args)
    {
        if (active) active->call(iface, method, std::forward<Args>(args)...);
    }

    void setProperty(const std::string& property, const sdbus::Variant& value)
    {
        if (active) active->setPlayerProperty(property, value);
    }
};

bool MprisPlayer::pinMatches(const std::string& pin, const std::string& busName)
{
    if (busName.rfind(PREFIX, 0) != 0) return false;
    std::string name = busName.substr(PREFIX.size());
    // Both sides lose the prefix, so a pin of "vlc" and one with the whole bus name compare alike.
    std::string want = pin.rfind(PREFIX, 0) == 0 ? pin.substr(PREFIX.size()) : pin;
    // A bare ".*" is too short to count as a wildcard: it has no base name and is compared
    // literally.
    bool anyInstance = want.size() > 2 && want.compare(want.size() - 2, 2, ".*") == 0;
    if (!anyInstance) return name == want;
    // "vlc.*": vlc itself and every vlc.instanceN, but not vlcx or vlc.other.
    std::string base = want.substr(0, want.size() - 2);
    if (name == base) return true;
    std::string head = base + INSTANCE;
    // For "vlc.*" and "vlc.instance1234" the head is "vlc.instance" and the rest "1234", which
    // passes; "vlc.instance12a" fails on its last letter.
    return name.rfind(head, 0) == 0 && allDigits(name.substr(head.size()));
}

MprisPlayer::MprisPlayer(const Options& options) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    // Set before the bus is made, since the name filter handed to it reads the pin from here. The
    // callbacks may hold a reference to impl because the bus is its member and dies with it.
    impl.options = options;
    MprisBus::Events events;
    events.owned = [&impl](const std::string& name, const std::string& owner) { impl.owned(name, owner); };
    events.released = [&impl](const std::string& name, const std::string& owner) { impl.released(name, owner); };
    events.listed = [&impl](int followed) {
        if (followed == 0) ServiceLog::info(impl.noneText(" yet"));
    };
    events.lost = [&impl] { impl.lost(); };
    impl.bus = std::make_unique<MprisBus>(
        options.busAddress, [&impl](const std::string& name) { return impl.follows(name); }, std::move(events));
    impl.bus->connect();
    // The first process() thus reports the whole state, even when no player was found.
    impl.pending = EVERYTHING;
}

MprisPlayer::~MprisPlayer()
{
    // The players' proxies go before the connection they use.
    if (m_impl) {
        m_impl->active = nullptr;
        m_impl->apps.clear();
    }
}

bool MprisPlayer::ok() const { return m_impl->bus->connected(); }
const std::string& MprisPlayer::error() const { return m_impl->bus->error(); }
std::string MprisPlayer::activeName() const { return m_impl->active ? m_impl->active->name() : std::string(); }

std::string MprisPlayer::appName() const { return m_impl->active ? m_impl->active->displayName() : NO_PLAYER; }

namespace {

const MprisState* drivenState(const MprisApp* app) { return app ? &app->state() : nullptr; }

}  // namespace

bool MprisPlayer::present() const { return m_impl->active != nullptr; }

int MprisPlayer::trackCount() const
{
    const MprisState* s = drivenState(m_impl->active);
    // Without a track list, or without a player, there is still one item. It fits current(), which
    // gives 0 for a track not in the list, and itemText(), which then falls back to the current
    // track.
    return s && !s->tracks.empty() ? static_cast<int>(s->tracks.size()) : 1;
}

int MprisPlayer::current() const
{
    const MprisState* s = drivenState(m_impl->active);
    return s ? std::max(0, s->currentIndex()) : 0;
}

std::string MprisPlayer::itemText(int index) const
{
    const MprisState* s = drivenState(m_impl->active);
    if (!s) return {};
    if (index >= 0 && index < static_cast<int>(s->tracks.size())) return s->tracks[static_cast<size_t>(index)].text;
    return s->track.text;
}

std::string MprisPlayer::title() const { return m_impl->active ? m_impl->active->state().track.text : std::string(); }

long long MprisPlayer::positionMs() const { return m_impl->active ? m_impl->active->estimateUs() / 1000 : 0; }

long long MprisPlayer::durationMs() const { return m_impl->active ? m_impl->active->state().track.lengthUs / 1000 : 0; }
bool MprisPlayer::playing() const { return m_impl->active && m_impl->active->state().playing; }
double MprisPlayer::volume() const
{
    // Players use 0 to 1 and may report more: 1.5 shows as 100.
    return m_impl->active ? std::clamp(m_impl->active->state().volume * 100.0, 0.0, 100.0) : 0;
}
bool MprisPlayer::shuffle() const { return m_impl->active && m_impl->active->state().shuffle; }
bool MprisPlayer::repeat() const { return m_impl->active && m_impl->active->state().repeat; }

unsigned MprisPlayer::togglePlay()
{
    m_impl->call(PLAYER_IFACE, "PlayPause");
    return NOTHING;
}

unsigned MprisPlayer::prev()
{
    m_impl->call(PLAYER_IFACE, "Previous");
    return NOTHING;
}

unsigned MprisPlayer::next()
{
    m_impl->call(PLAYER_IFACE, "Next");
    return NOTHING;
}

unsigned MprisPlayer::addPosition(double seconds)
{
    // The bound keeps the conversion below in range: 1e9 seconds are 1e15 microseconds, well
    // inside int64_t. Converting NaN or a far larger value would be undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9) return NOTHING;
    m_impl->call(PLAYER_IFACE, "Seek", static_cast<int64_t>(seconds * 1e6));
    return NOTHING;
}

unsigned MprisPlayer::setPositionPercent(double percent)
{
    const MprisApp* app = m_impl->active;
    if (!app || !std::isfinite(percent)) return NOTHING;
    const TrackInfo& track = app->state().track;
    if (track.lengthUs <= 0) return NOTHING;  // no length to take a share of
    // With a length of 240000000 and 25 percent, the target is 60000000, one minute in. Out of
    // range shares go to the nearest end.
    int64_t target =
        static_cast<int64_t>(static_cast<double>(track.lengthUs) * std::clamp(percent, 0.0, 100.0) / 100.0);
    // SetPosition names the track; without its id a relative seek gets there too.
    if (track.id.empty()) m_impl->call(PLAYER_IFACE, "Seek", target - app->estimateUs());
    else m_impl->call(PLAYER_IFACE, "SetPosition", sdbus::ObjectPath(track.id), target);
    return NOTHING;
}

unsigned MprisPlayer::setVolume(double percent)
{
    if (!m_impl->active || !std::isfinite(percent)) return NOTHING;
    m_impl->setProperty("Volume", sdbus::Variant(std::clamp(percent, 0.0, 100.0) / 100.0));
    return NOTHING;
}

unsigned MprisPlayer::addVolume(double percent)
{
    if (!std::isfinite(percent)) return NOTHING;
    // The sum may pass either end, since setVolume() clamps it: 95 plus 10 is sent as 1.0.
    return setVolume(volume() + percent);
}

unsigned MprisPlayer::setShuffle(int value)
{
    if (m_impl->active) m_impl->setProperty("Shuffle", sdbus::Variant(flag(value, m_impl->active->state().shuffle)));
    return NOTHING;
}

unsigned MprisPlayer::setRepeat(int value)
{
    // A player set to repeat one track also counts as repeating, so toggling it sends "None".
    if (m_impl->active)
        m_impl->setProperty(
            "LoopStatus",
            sdbus::Variant(std::string(flag(value, m_impl->active->state().repeat) ? "Playlist" : "None")));
    return NOTHING;
}

unsigned MprisPlayer::setTrack(int index)
{
    const MprisState* s = drivenState(m_impl->active);
    // Indexes count within the driven player's own list, so a player without one ignores the
    // request, whatever trackCount() says.
    if (!s || index < 0 || index >= static_cast<int>(s->tracks.size())) return NOTHING;
    const std::string& id = s->tracks[static_cast<size_t>(index)].id;
    if (!id.empty()) m_impl->call(TRACK_LIST_IFACE, "GoTo", sdbus::ObjectPath(id));
    return NOTHING;
}

unsigned MprisPlayer::advance(long long ms)
{
    // The clock never runs backwards; estimates and waits are measured against it.
    if (ms <= 0) return NOTHING;
    m_impl->clockMs += ms;
    if (!playing()) return NOTHING;
    // The estimate drifts from the player's own clock: ask it now and then.
    m_impl->sinceResync += ms;
    // Steps of 300 ms ask at the fourth, at 1200, and counting restarts from 0. active cannot be
    // null here, as playing() was true.
    if (m_impl->sinceResync >= RESYNC_EVERY_MS) {
        m_impl->sinceResync = 0;
        m_impl->active->fetchPosition();
    }
    return POSITION;
}

Player::PollSource MprisPlayer::pollSource() const
{
    PollSource source = m_impl->bus->pollSource(m_impl->clockMs);
    // A player asked again later wakes the loop then.
    for (const auto& [owner, app] : m_impl->apps) {
        long long wait = app->waitMs();
        // Negative means no wait on either side, so it must not win as the smallest: a bus timeout
        // of -1 and an app wait of 400 give 400.
        if (wait >= 0 && (source.timeoutMs < 0 || wait < source.timeoutMs)) source.timeoutMs = static_cast<int>(wait);
    }
    return source;
}

unsigned MprisPlayer::process()
{
    // The bus goes first, as its events may add or erase apps, which must not happen during the
    // loop below.
    m_impl->bus->process(m_impl->clockMs);
    for (auto& [owner, app] : m_impl->apps) app->process();
    // Read after both steps, so that changes found in this round go out with it.
    unsigned out = m_impl->pending;
    m_impl->pending = NOTHING;
    return out;
}

}  // namespace zimsvc
