#include "service/bus/MprisPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "service/bus/MprisMetadata.h"

namespace zimsvc {

namespace {

const std::string PREFIX = "org.mpris.MediaPlayer2.";
const std::string PATH = "/org/mpris/MediaPlayer2";
const std::string ROOT_IFACE = "org.mpris.MediaPlayer2";
const std::string PLAYER_IFACE = "org.mpris.MediaPlayer2.Player";
const std::string TRACK_LIST_IFACE = "org.mpris.MediaPlayer2.TrackList";
const std::string PROPS_IFACE = "org.freedesktop.DBus.Properties";
const std::string BUS_IFACE = "org.freedesktop.DBus";
// A player that does not answer within this time is not waited for.
constexpr uint64_t CALL_TIMEOUT_US = 2'000'000;
constexpr long long RESYNC_EVERY_MS = 1000;
// After the bus went away: the first try to reach it again, doubling up to the last.
constexpr long long FIRST_RETRY_MS = 500;
constexpr long long LAST_RETRY_MS = 16'000;
const std::string INSTANCE = ".instance";

bool flag(int value, bool now) { return value == -1 ? !now : value > 0; }

void say(const std::string& line) { std::fprintf(stderr, "zim-media-service: %s\n", line.c_str()); }

std::string why(const sdbus::Error& e) { return e.getMessage().empty() ? e.getName() : e.getMessage(); }

// An asynchronous call: the answer (or the error) goes to
// onReply(const sdbus::Error*, results...) when the loop processes the bus.
// False (and said why) when it could not even be sent, e.g. the bus is gone.
template <class Reply, class... Args>
bool ask(sdbus::IProxy& proxy, const std::string& iface, const std::string& method, Reply&& onReply, Args&&... args)
{
    try {
        proxy.callMethodAsync(method)
            .onInterface(iface)
            .withTimeout(CALL_TIMEOUT_US)
            .withArguments(std::forward<Args>(args)...)
            .uponReplyInvoke(std::forward<Reply>(onReply));
        return true;
    } catch (const sdbus::Error& e) {
        say(proxy.getObjectPath() + " " + method + ": " + why(e));
        return false;
    }
}

bool allDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// One player on the bus, as far as we know it.
struct Remote {
    std::string name;   // its well-known name
    std::string owner;  // the unique name behind it: the only sender it is heard from
    std::unique_ptr<sdbus::IProxy> proxy;
    bool rootReady = false;    // its root properties arrived (or it has none to give)
    bool playerReady = false;  // its player properties arrived
    std::string identity;
    bool playing = false;
    double volume = 1;
    bool shuffle = false;
    bool repeat = false;
    TrackInfo track;
    int64_t positionUs = 0;
    long long positionAtMs = 0;  // on our clock
    double rate = 1;
    bool hasTrackList = false;
    std::vector<TrackInfo> tracks;
    long long lastActive = 0;    // when it last changed, in the order of the serial
    long long playingSince = 0;  // when it last started playing, in the same order
};

struct MprisPlayer::Impl {
    Options options;
    std::string error;
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IProxy> daemon;
    std::map<std::string, std::unique_ptr<Remote>> remotes;  // by well-known name
    Remote* active = nullptr;
    unsigned pending = NOTHING;
    long long clockMs = 0;
    long long sinceResync = 0;
    long long serial = 0;
    // While the bus is away: when to try again, and the wait after that.
    long long retryAtMs = 0;
    long long retryDelayMs = FIRST_RETRY_MS;
    sdbus::IConnection::PollData poll{};

    // Whether the message being handled comes from this player's own connection.
    // Every player signals on the same object path, so a signal from another
    // player (or from anybody naming the player's path) must not count.
    static bool fromOwner(const Remote& r)
    {
        const sdbus::Message* message = r.proxy ? r.proxy->getCurrentlyProcessedMessage() : nullptr;
        return message && message->getSender() == r.owner;
    }

    void complain(const Remote& r, const std::string& what, const sdbus::Error* e) const
    {
        if (e) say(r.name + ": " + what + " failed: " + why(*e));
    }

    // Why the chosen player is the one, for the log.
    std::string reasonFor(const Remote& best, int candidates) const
    {
        std::string pin = options.pinned.empty() ? "" : "--mpris-player " + options.pinned + " names it; ";
        if (best.playing) return pin + "it started playing last";
        if (candidates == 1) return pin.empty() ? "it is the only player" : pin + "no other matches";
        return pin + "none plays, and it was active last";
    }

    // The playing player wins, the one that started last among several; else
    // the one most recently active. The choice sticks: a player that merely
    // changes (a seek, a volume) does not take over from the driven one, only
    // one that starts playing, or any when the driven one is gone.
    void choose()
    {
        Remote* best = active;
        int candidates = 0;
        for (auto& [name, r] : remotes) {
            if (!r->rootReady || !r->playerReady) continue;
            ++candidates;
            if (!best || (r->playing && (!best->playing || r->playingSince > best->playingSince)) ||
                (!active && !r->playing && !best->playing && r->lastActive > best->lastActive))
                best = r.get();
        }
        if (best == active) return;
        active = best;
        pending |= EVERYTHING;
        if (best) {
            say("driving " + best->name + " (" + best->owner + "): " + reasonFor(*best, candidates));
        } else {
            say(options.pinned.empty() ? "no player to drive: none on the bus"
                                       : "no player to drive: none matches --mpris-player " + options.pinned);
        }
    }

    void changed(Remote& r, unsigned what)
    {
        r.lastActive = ++serial;
        Remote* before = active;
        choose();
        if (active == &r && before == &r) pending |= what;
    }

    // Where the player is now, by our clock: its last known position, moved on
    // by the time since while it plays.
    int64_t estimateUs(const Remote& r) const
    {
        double us = static_cast<double>(r.positionUs);
        if (r.playing) us += static_cast<double>(clockMs - r.positionAtMs) * 1000.0 * r.rate;
        us = std::max(0.0, us);
        if (r.track.lengthUs > 0) us = std::min(us, static_cast<double>(r.track.lengthUs));
        return static_cast<int64_t>(us);
    }

    void applyPlayer(Remote& r, const PropertyMap& props, unsigned& what)
    {
        for (const auto& [key, value] : props) {
            if (key == "PlaybackStatus") {
                // The estimate so far becomes the base, so a pause does not jump back.
                r.positionUs = estimateUs(r);
                r.positionAtMs = clockMs;
                bool was = r.playing;
                r.playing = toText(value) == "Playing";
                if (r.playing && !was) r.playingSince = ++serial;
                what |= PLAYING | POSITION;
                fetchPosition(r);
            } else if (key == "Metadata" && value.peekValueType() == "a{sv}") {
                TrackInfo t = trackInfo(value.get<PropertyMap>());
                if (t.id != r.track.id || t.text != r.track.text) {
                    // A new track starts at its beginning until the player says otherwise.
                    r.positionUs = 0;
                    r.positionAtMs = clockMs;
                    fetchPosition(r);
                }
                r.track = t;
                what |= TRACK | POSITION;
            } else if (key == "Volume") {
                r.volume = toDouble(value, r.volume);
                what |= VOLUME;
            } else if (key == "Shuffle") {
                r.shuffle = toBool(value, r.shuffle);
                what |= SHUFFLE;
            } else if (key == "LoopStatus") {
                r.repeat = toText(value) != "None";
                what |= REPEAT;
            } else if (key == "Position") {
                r.positionUs = toInt64(value, r.positionUs);
                r.positionAtMs = clockMs;
                what |= POSITION;
            } else if (key == "Rate") {
                r.positionUs = estimateUs(r);
                r.positionAtMs = clockMs;
                r.rate = toDouble(value, 1);
            }
        }
    }

    void applyRoot(Remote& r, const PropertyMap& props, unsigned& what)
    {
        for (const auto& [key, value] : props) {
            if (key == "Identity") {
                r.identity = toText(value);
                what |= APP;
            } else if (key == "HasTrackList") {
                r.hasTrackList = toBool(value);
                if (r.hasTrackList) fetchTracks(r);
                else r.tracks.clear();
                what |= LIST;
            }
        }
    }

    void fetchAll(Remote& r, const std::string& iface)
    {
        Remote* target = &r;
        ask(
            *r.proxy, PROPS_IFACE, "GetAll",
            [this, target, iface](const sdbus::Error* e, PropertyMap props) {
                unsigned what = NOTHING;
                // A player counts once both its interfaces answered; one without
                // root properties is still a player, named by its bus name.
                if (iface == ROOT_IFACE) target->rootReady = true;
                if (e) {
                    complain(*target, "GetAll " + iface, e);
                } else if (iface == PLAYER_IFACE) {
                    applyPlayer(*target, props, what);
                    target->playerReady = true;
                } else {
                    applyRoot(*target, props, what);
                }
                changed(*target, what);
            },
            iface);
    }

    void fetchPosition(Remote& r)
    {
        Remote* target = &r;
        ask(
            *r.proxy, PROPS_IFACE, "Get",
            [this, target](const sdbus::Error* e, sdbus::Variant v) {
                if (e) return;  // players may refuse it; the estimate goes on
                target->positionUs = toInt64(v, target->positionUs);
                target->positionAtMs = clockMs;
            },
            PLAYER_IFACE, "Position");
    }

    void fetchTracks(Remote& r)
    {
        Remote* target = &r;
        ask(
            *r.proxy, PROPS_IFACE, "Get",
            [this, target](const sdbus::Error* e, sdbus::Variant v) {
                if (e) return complain(*target, "TrackList.Tracks", e);
                if (v.peekValueType() != "ao") return;
                std::vector<sdbus::ObjectPath> ids = v.get<std::vector<sdbus::ObjectPath>>();
                ask(
                    *target->proxy, TRACK_LIST_IFACE, "GetTracksMetadata",
                    [this, target](const sdbus::Error* e2, std::vector<PropertyMap> rows) {
                        if (e2) return complain(*target, "GetTracksMetadata", e2);
                        target->tracks.clear();
                        for (const PropertyMap& row : rows) target->tracks.push_back(trackInfo(row));
                        changed(*target, LIST | TRACK);
                    },
                    ids);
            },
            TRACK_LIST_IFACE, "Tracks");
    }

    void add(const std::string& name, const std::string& owner)
    {
        if (name.rfind(PREFIX, 0) != 0 || owner.empty() || remotes.count(name)) return;
        if (!options.pinned.empty() && !pinMatches(options.pinned, name)) return;
        auto r = std::make_unique<Remote>();
        r->name = name;
        r->owner = owner;
        r->positionAtMs = clockMs;
        try {
            // Calls go to the unique name: a player that restarts under the same
            // well-known name is a new player, and is followed as one.
            r->proxy = sdbus::createProxy(*bus, owner, PATH);
            Remote* target = r.get();
            r->proxy->uponSignal("PropertiesChanged")
                .onInterface(PROPS_IFACE)
                .call([this, target](const std::string& iface, const PropertyMap& props,
                                     const std::vector<std::string>& invalidated) {
                    if (!fromOwner(*target)) return;
                    unsigned what = NOTHING;
                    if (iface == PLAYER_IFACE) applyPlayer(*target, props, what);
                    else if (iface == ROOT_IFACE) applyRoot(*target, props, what);
                    else if (iface == TRACK_LIST_IFACE) fetchTracks(*target);
                    // Values left out of the signal are asked for.
                    if (!invalidated.empty() && (iface == PLAYER_IFACE || iface == ROOT_IFACE))
                        fetchAll(*target, iface);
                    changed(*target, what);
                });
            r->proxy->uponSignal("Seeked").onInterface(PLAYER_IFACE).call([this, target](int64_t positionUs) {
                if (!fromOwner(*target)) return;
                target->positionUs = positionUs;
                target->positionAtMs = clockMs;
                changed(*target, POSITION);
            });
            for (const char* signal : {"TrackListReplaced", "TrackAdded", "TrackRemoved", "TrackMetadataChanged"})
                r->proxy->registerSignalHandler(TRACK_LIST_IFACE, signal, [this, target](sdbus::Signal&) {
                    if (fromOwner(*target)) fetchTracks(*target);
                });
            r->proxy->finishRegistration();
        } catch (const sdbus::Error& e) {
            say("cannot follow " + name + ": " + why(e));
            return;
        }
        Remote& added = *r;
        remotes[name] = std::move(r);
        fetchAll(added, ROOT_IFACE);
        fetchAll(added, PLAYER_IFACE);
    }

    void remove(const std::string& name)
    {
        auto it = remotes.find(name);
        if (it == remotes.end()) return;
        if (active == it->second.get()) active = nullptr;
        remotes.erase(it);
        choose();
        pending |= EVERYTHING;
    }

    // A player found by listing the names: its owner is asked for first.
    void found(const std::string& name)
    {
        if (name.rfind(PREFIX, 0) != 0) return;
        ask(
            *daemon, BUS_IFACE, "GetNameOwner",
            [this, name](const sdbus::Error* e, std::string owner) {
                // Gone again meanwhile; a name that changed hands since was
                // already taken from NameOwnerChanged, which is newer.
                if (!e) add(name, owner);
            },
            name);
    }

    // Connects to the bus and starts following its players; false with `error` set.
    bool connect()
    {
        try {
            bus = options.busAddress.empty() ? sdbus::createSessionBusConnection()
                                             : sdbus::createSessionBusConnectionWithAddress(options.busAddress);
            daemon = sdbus::createProxy(*bus, BUS_IFACE, "/org/freedesktop/DBus");
            daemon->uponSignal("NameOwnerChanged")
                .onInterface(BUS_IFACE)
                .call([this](const std::string& name, const std::string& oldOwner, const std::string& newOwner) {
                    const sdbus::Message* message = daemon->getCurrentlyProcessedMessage();
                    if (!message || message->getSender() != BUS_IFACE || name.rfind(PREFIX, 0) != 0) return;
                    // A restart is a quit and a start: the old state goes with the old owner.
                    if (!oldOwner.empty()) remove(name);
                    if (!newOwner.empty()) add(name, newOwner);
                });
            daemon->finishRegistration();
            poll = bus->getEventLoopPollData();
        } catch (const sdbus::Error& e) {
            error = why(e);
            daemon.reset();
            bus.reset();
            return false;
        }
        ask(*daemon, BUS_IFACE, "ListNames", [this](const sdbus::Error* e, std::vector<std::string> names) {
            if (e) return say("ListNames failed: " + why(*e));
            bool any = false;
            for (const std::string& name : names) {
                if (name.rfind(PREFIX, 0) != 0 || (!options.pinned.empty() && !pinMatches(options.pinned, name)))
                    continue;
                any = true;
                found(name);
            }
            if (!any)
                say(options.pinned.empty() ? "no player to drive yet: none on the bus"
                                           : "no player to drive yet: none matches --mpris-player " + options.pinned);
        });
        error.clear();
        return true;
    }

    // The bus went away: every player with it. The phones learn there is none,
    // and the bus is asked for again a little later, then less and less often.
    void lose(const std::string& reason)
    {
        say("lost the D-Bus session bus (" + reason + "); no player until it is back");
        active = nullptr;
        remotes.clear();
        daemon.reset();
        bus.reset();
        pending |= EVERYTHING;
        retryDelayMs = FIRST_RETRY_MS;
        retryAtMs = clockMs + retryDelayMs;
    }

    void retry()
    {
        if (clockMs < retryAtMs) return;
        if (connect()) {
            say("the D-Bus session bus is back");
            retryDelayMs = FIRST_RETRY_MS;
            return;
        }
        bool atLast = retryDelayMs >= LAST_RETRY_MS;
        retryDelayMs = std::min(retryDelayMs * 2, LAST_RETRY_MS);
        retryAtMs = clockMs + retryDelayMs;
        // A bus that stays away is said once more when the waits stop growing, not every time.
        if (!atLast && retryDelayMs >= LAST_RETRY_MS)
            say("still no D-Bus session bus (" + error + "); trying every " + std::to_string(LAST_RETRY_MS / 1000) +
                " s");
    }

    // A command to the driven player; with none, nothing happens.
    template <class... Args> void call(const std::string& iface, const std::string& method, Args&&... args)
    {
        if (!active) return;
        Remote* target = active;
        ask(
            *target->proxy, iface, method,
            [this, target, method](const sdbus::Error* e) { complain(*target, method, e); },
            std::forward<Args>(args)...);
    }

    void setProperty(const std::string& property, const sdbus::Variant& value)
    {
        call(PROPS_IFACE, "Set", PLAYER_IFACE, property, value);
    }
};

bool MprisPlayer::pinMatches(const std::string& pin, const std::string& busName)
{
    if (busName.rfind(PREFIX, 0) != 0) return false;
    std::string name = busName.substr(PREFIX.size());
    std::string want = pin.rfind(PREFIX, 0) == 0 ? pin.substr(PREFIX.size()) : pin;
    bool anyInstance = want.size() > 2 && want.compare(want.size() - 2, 2, ".*") == 0;
    if (!anyInstance) return name == want;
    // "vlc.*": vlc itself and every vlc.instanceN, but not vlcx or vlc.other.
    std::string base = want.substr(0, want.size() - 2);
    if (name == base) return true;
    std::string head = base + INSTANCE;
    return name.rfind(head, 0) == 0 && allDigits(name.substr(head.size()));
}

MprisPlayer::MprisPlayer(const Options& options) : m_impl(std::make_unique<Impl>())
{
    m_impl->options = options;
    m_impl->connect();
    m_impl->pending = EVERYTHING;
}

MprisPlayer::~MprisPlayer()
{
    // The proxies go before the connection they use.
    if (m_impl) {
        m_impl->active = nullptr;
        m_impl->remotes.clear();
        m_impl->daemon.reset();
    }
}

bool MprisPlayer::ok() const { return m_impl->bus != nullptr; }
const std::string& MprisPlayer::error() const { return m_impl->error; }
std::string MprisPlayer::activeName() const { return m_impl->active ? m_impl->active->name : std::string(); }

std::string MprisPlayer::appName() const
{
    if (!m_impl->active) return NO_PLAYER;
    return m_impl->active->identity.empty() ? m_impl->active->name.substr(PREFIX.size()) : m_impl->active->identity;
}

bool MprisPlayer::present() const { return m_impl->active != nullptr; }

int MprisPlayer::trackCount() const
{
    const Remote* r = m_impl->active;
    return r && r->hasTrackList && !r->tracks.empty() ? static_cast<int>(r->tracks.size()) : 1;
}

int MprisPlayer::current() const
{
    const Remote* r = m_impl->active;
    if (!r || !r->hasTrackList || r->track.id.empty()) return 0;
    for (size_t i = 0; i < r->tracks.size(); ++i)
        if (r->tracks[i].id == r->track.id) return static_cast<int>(i);
    return 0;
}

std::string MprisPlayer::itemText(int index) const
{
    const Remote* r = m_impl->active;
    if (!r) return {};
    if (r->hasTrackList && index >= 0 && index < static_cast<int>(r->tracks.size()))
        return r->tracks[static_cast<size_t>(index)].text;
    return r->track.text;
}

std::string MprisPlayer::title() const { return m_impl->active ? m_impl->active->track.text : std::string(); }

long long MprisPlayer::positionMs() const { return m_impl->active ? m_impl->estimateUs(*m_impl->active) / 1000 : 0; }

long long MprisPlayer::durationMs() const { return m_impl->active ? m_impl->active->track.lengthUs / 1000 : 0; }
bool MprisPlayer::playing() const { return m_impl->active && m_impl->active->playing; }
double MprisPlayer::volume() const
{
    return m_impl->active ? std::clamp(m_impl->active->volume * 100.0, 0.0, 100.0) : 0;
}
bool MprisPlayer::shuffle() const { return m_impl->active && m_impl->active->shuffle; }
bool MprisPlayer::repeat() const { return m_impl->active && m_impl->active->repeat; }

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
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9) return NOTHING;
    m_impl->call(PLAYER_IFACE, "Seek", static_cast<int64_t>(seconds * 1e6));
    return NOTHING;
}

unsigned MprisPlayer::setPositionPercent(double percent)
{
    const Remote* r = m_impl->active;
    if (!r || !std::isfinite(percent)) return NOTHING;
    if (r->track.lengthUs <= 0) return NOTHING;  // no length to take a share of
    int64_t target =
        static_cast<int64_t>(static_cast<double>(r->track.lengthUs) * std::clamp(percent, 0.0, 100.0) / 100.0);
    // SetPosition names the track; without its id a relative seek gets there too.
    if (r->track.id.empty()) m_impl->call(PLAYER_IFACE, "Seek", target - m_impl->estimateUs(*r));
    else m_impl->call(PLAYER_IFACE, "SetPosition", sdbus::ObjectPath(r->track.id), target);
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
    return setVolume(volume() + percent);
}

unsigned MprisPlayer::setShuffle(int value)
{
    if (m_impl->active) m_impl->setProperty("Shuffle", sdbus::Variant(flag(value, m_impl->active->shuffle)));
    return NOTHING;
}

unsigned MprisPlayer::setRepeat(int value)
{
    if (m_impl->active)
        m_impl->setProperty("LoopStatus",
                            sdbus::Variant(std::string(flag(value, m_impl->active->repeat) ? "Playlist" : "None")));
    return NOTHING;
}

unsigned MprisPlayer::setTrack(int index)
{
    const Remote* r = m_impl->active;
    if (!r || !r->hasTrackList || index < 0 || index >= static_cast<int>(r->tracks.size())) return NOTHING;
    const std::string& id = r->tracks[static_cast<size_t>(index)].id;
    if (!id.empty()) m_impl->call(TRACK_LIST_IFACE, "GoTo", sdbus::ObjectPath(id));
    return NOTHING;
}

unsigned MprisPlayer::advance(long long ms)
{
    if (ms <= 0) return NOTHING;
    m_impl->clockMs += ms;
    if (!playing()) return NOTHING;
    // The estimate drifts from the player's own clock: ask it now and then.
    m_impl->sinceResync += ms;
    if (m_impl->sinceResync >= RESYNC_EVERY_MS) {
        m_impl->sinceResync = 0;
        m_impl->fetchPosition(*m_impl->active);
    }
    return POSITION;
}

Player::PollSource MprisPlayer::pollSource() const
{
    if (!m_impl->bus)
        return {-1, 0, static_cast<int>(std::clamp(m_impl->retryAtMs - m_impl->clockMs, 0LL, LAST_RETRY_MS))};
    return {m_impl->poll.fd, m_impl->poll.events, m_impl->poll.getPollTimeout()};
}

unsigned MprisPlayer::process()
{
    if (!m_impl->bus) {
        m_impl->retry();
    } else {
        try {
            while (m_impl->bus->processPendingRequest()) {}
            // Asked here, where a failure can be handled: a closed connection has no descriptor.
            m_impl->poll = m_impl->bus->getEventLoopPollData();
        } catch (const sdbus::Error& e) {
            m_impl->lose(why(e));
        }
    }
    unsigned out = m_impl->pending;
    m_impl->pending = NOTHING;
    return out;
}

}  // namespace zimsvc
