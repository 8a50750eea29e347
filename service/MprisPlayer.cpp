/*
 * Follows the media players on the session D-Bus through MPRIS and drives one of them, the active
 * one. What each player announces is mirrored in a Remote, and the getters answer from that mirror
 * without asking the bus. Commands go out asynchronously and return NOTHING; their effect shows
 * when the player's own signal comes back. Replies and signals run inside process(), which gathers
 * their change bits in `pending` and hands them over once. advance() must be called with the time
 * that passes, since the position between two answers is estimated on that clock.
 */
#include "service/MprisPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "service/MprisMetadata.h"

namespace zimsvc {

namespace {

// Ends in a dot, so it matches the players' bus names, and cutting it off leaves the player's own
// part.
const std::string PREFIX = "org.mpris.MediaPlayer2.";
const std::string PATH = "/org/mpris/MediaPlayer2";
const std::string ROOT_IFACE = "org.mpris.MediaPlayer2";
const std::string PLAYER_IFACE = "org.mpris.MediaPlayer2.Player";
const std::string TRACK_LIST_IFACE = "org.mpris.MediaPlayer2.TrackList";
const std::string PROPS_IFACE = "org.freedesktop.DBus.Properties";
const std::string BUS_IFACE = "org.freedesktop.DBus";
// A player that does not answer within this time is not waited for.
constexpr uint64_t CALL_TIMEOUT_US = 2'000'000;
// Counted only over time spent playing, see advance().
constexpr long long RESYNC_EVERY_MS = 1000;

// -1 toggles the present state, a positive value turns it on, 0 or another negative turns it off.
bool flag(int value, bool now) { return value == -1 ? !now : value > 0; }

// An asynchronous call: the answer (or the error) goes to
// onReply(const sdbus::Error*, results...) when the loop processes the bus.
template <class Reply, class... Args>
void ask(sdbus::IProxy& proxy, const std::string& iface, const std::string& method, Reply&& onReply, Args&&... args)
{
    // Returns at once. Arguments are sent in the order given, so their types must match the
    // method's D-Bus signature; a timeout reaches onReply as an error.
    proxy.callMethodAsync(method)
        .onInterface(iface)
        .withTimeout(CALL_TIMEOUT_US)
        .withArguments(std::forward<Args>(args)...)
        .uponReplyInvoke(std::forward<Reply>(onReply));
}

}  // namespace

// One player on the bus, as far as we know it.
struct Remote {
    std::string name;  // its well-known name
    // The handlers set on this proxy hold a bare pointer to this Remote, so the two must live and
    // die together.
    std::unique_ptr<sdbus::IProxy> proxy;
    // Until then choose() passes the player over.
    bool ready = false;  // its properties arrived
    std::string identity;
    bool playing = false;
    // In MPRIS units, where 1 is full volume; the Player side uses 0 to 100.
    double volume = 1;
    bool shuffle = false;
    bool repeat = false;
    TrackInfo track;
    // The position as of positionAtMs. The two are set together, or estimateUs() counts some time
    // twice or not at all.
    int64_t positionUs = 0;
    long long positionAtMs = 0;  // on our clock
    double rate = 1;
    bool hasTrackList = false;
    std::vector<TrackInfo> tracks;
    long long lastActive = 0;  // when it last changed, in the order of the serial
};

struct MprisPlayer::Impl {
    Options options;
    std::string error;
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IProxy> daemon;
    std::map<std::string, std::unique_ptr<Remote>> remotes;  // by well-known name
    // Points into `remotes`, or null when there is no player to drive; remove() clears it before
    // the entry is freed.
    Remote* active = nullptr;
    // Change bits for the active player since the last process().
    unsigned pending = NOTHING;
    // The sum of the steps given to advance(), not the time of day.
    long long clockMs = 0;
    long long sinceResync = 0;
    long long serial = 0;

    // With "foo" pinned, "foo" and "foo.instance7" pass but "foobar" does not. The name must begin
    // with PREFIX, which add() ensures for every entry in `remotes`.
    bool pinnedAllows(const std::string& name) const
    {
        if (options.pinned.empty()) return true;
        std::string suffix = name.substr(PREFIX.size());
        return suffix == options.pinned || suffix.rfind(options.pinned + ".", 0) == 0;
    }

    // A null error means the call succeeded and prints nothing, so a reply handler can pass its
    // error on unchecked.
    void complain(const Remote& r, const std::string& what, const sdbus::Error* e) const
    {
        if (e)
            std::fprintf(stderr, "zim-media-service: %s: %s failed: %s\n", r.name.c_str(), what.c_str(),
                         e->getMessage().c_str());
    }

    // The playing player wins, else the one most recently active.
    void choose()
    {
        // A playing player with lastActive 3 beats a paused one with 9; of two paused ones, the 9
        // wins. Another player means other values throughout, hence EVERYTHING on a switch.
        Remote* best = nullptr;
        for (auto& [name, r] : remotes) {
            if (!r->ready || !pinnedAllows(name)) continue;
            if (!best || (r->playing && !best->playing) ||
                (r->playing == best->playing && r->lastActive > best->lastActive))
                best = r.get();
        }
        if (best != active) {
            active = best;
            pending |= EVERYTHING;
        }
    }

    // Notes activity of a player and chooses again. `what` is passed on only if this player was
    // active and still is: if it has just become active, choose() has already marked EVERYTHING,
    // and what the others change is not reported.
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
        // Milliseconds times 1000 give microseconds: a base of 10,000,000 and 3000 ms at rate 1
        // make 13,000,000. A track length of 12,000,000 would cap that; a length of 0 is unknown
        // and caps nothing.
        double us = static_cast<double>(r.positionUs);
        if (r.playing) us += static_cast<double>(clockMs - r.positionAtMs) * 1000.0 * r.rate;
        us = std::max(0.0, us);
        if (r.track.lengthUs > 0) us = std::min(us, static_cast<double>(r.track.lengthUs));
        return static_cast<int64_t>(us);
    }

    // Takes in the properties present in `props`, leaves the others as they were, and adds the
    // matching bits to `what`. It serves both full GetAll answers and partial change signals.
    void applyPlayer(Remote& r, const PropertyMap& props, unsigned& what)
    {
        for (const auto& [key, value] : props) {
            if (key == "PlaybackStatus") {
                // The estimate so far becomes the base, so a pause does not jump back.
                r.positionUs = estimateUs(r);
                // The base has to be moved before `playing` changes, because estimateUs() reads
                // the old state to decide whether the time since then counts.
                r.positionAtMs = clockMs;
                // "Paused" and "Stopped" both count as not playing.
                r.playing = toText(value) == "Playing";
                what |= PLAYING | POSITION;
                fetchPosition(r);
            } else if (key == "Metadata" && value.peekValueType() == "a{sv}") {
                TrackInfo t = trackInfo(value.get<PropertyMap>());
                // Players may send the same metadata again, for instance to add a length. That
                // must not set the position back to 0, so only a new id or text counts as a new
                // track; the other fields are still taken over below.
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
                // MPRIS knows "None", "Track" and "Playlist"; repeating one track and repeating
                // the list both read as repeat.
                r.repeat = toText(value) != "None";
                what |= REPEAT;
            } else if (key == "Position") {
                r.positionUs = toInt64(value, r.positionUs);
                r.positionAtMs = clockMs;
                what |= POSITION;
            } else if (key == "Rate") {
                // The time so far is settled at the old rate first. From 10 s, 4 s at rate 1 make
                // the base 14 s; one more second at rate 2 then gives 16 s.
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
                // The list arrives later and marks LIST again. Until then trackCount() answers 1
                // and itemText() the current track.
                if (r.hasTrackList) fetchTracks(r);
                else r.tracks.clear();
                what |= LIST;
            }
        }
    }

    // Asks for all properties of one interface. If the player interface refuses, `ready` stays as
    // it was, so a new player is not chosen until a later GetAll succeeds.
    void fetchAll(Remote& r, const std::string& iface)
    {
        Remote* target = &r;
        ask(
            *r.proxy, PROPS_IFACE, "GetAll",
            [this, target, iface](const sdbus::Error* e, PropertyMap props) {
                if (e) return complain(*target, "GetAll " + iface, e);
                unsigned what = NOTHING;
                if (iface == PLAYER_IFACE) applyPlayer(*target, props, what);
                else applyRoot(*target, props, what);
                // A player counts once both its interfaces answered.
                if (iface == PLAYER_IFACE) target->ready = true;
                changed(*target, what);
            },
            iface);
    }

    // MPRIS does not announce a running position through PropertiesChanged, so it has to be asked
    // for.
    void fetchPosition(Remote& r)
    {
        Remote* target = &r;
        ask(
            *r.proxy, PROPS_IFACE, "Get",
            [this, target](const sdbus::Error* e, sdbus::Variant v) {
                if (e) return;  // players may refuse it; the estimate goes on
                // Sets no pending bit. While the player plays, advance() returns POSITION at every
                // step, and the corrected value goes out with that.
                target->positionUs = toInt64(v, target->positionUs);
                target->positionAtMs = clockMs;
            },
            PLAYER_IFACE, "Position");
    }

    // Two calls in a row: the track ids, then the metadata for those ids. The old list stays in
    // use until the second answer arrives, and also when either call fails.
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
                        // TRACK as well, since the current track's index can move when the list
                        // changes.
                        changed(*target, LIST | TRACK);
                    },
                    ids);
            },
            TRACK_LIST_IFACE, "Tracks");
    }

    // Starts following a player. A name can come from both ListNames and NameOwnerChanged, so one
    // already known is ignored, as are names that are not players.
    void add(const std::string& name)
    {
        if (name.rfind(PREFIX, 0) != 0 || remotes.count(name)) return;
        auto r = std::make_unique<Remote>();
        r->name = name;
        r->positionAtMs = clockMs;
        try {
            r->proxy = sdbus::createProxy(*bus, name, PATH);
            Remote* target = r.get();
            // The handlers are registered before the first GetAll, so a change made in between is
            // not missed.
            r->proxy->uponSignal("PropertiesChanged")
                .onInterface(PROPS_IFACE)
                .call([this, target](const std::string& iface, const PropertyMap& props,
                                     const std::vector<std::string>& invalidated) {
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
                target->positionUs = positionUs;
                target->positionAtMs = clockMs;
                changed(*target, POSITION);
            });
            // What these signals carry is not read; whichever one comes, the whole list is fetched
            // again.
            for (const char* signal : {"TrackListReplaced", "TrackAdded", "TrackRemoved", "TrackMetadataChanged"})
                r->proxy->registerSignalHandler(TRACK_LIST_IFACE, signal,
                                                [this, target](sdbus::Signal&) { fetchTracks(*target); });
            r->proxy->finishRegistration();
            fetchAll(*r, ROOT_IFACE);
            fetchAll(*r, PLAYER_IFACE);
        } catch (const sdbus::Error& e) {
            std::fprintf(stderr, "zim-media-service: cannot follow %s: %s\n", name.c_str(), e.getMessage().c_str());
            return;
        }
        // Stored only once the setup went through; after an error nothing of it remains. Moving
        // the unique_ptr leaves the Remote at its address, so the pointers held by the handlers
        // stay valid.
        remotes[name] = std::move(r);
    }

    void remove(const std::string& name)
    {
        auto it = remotes.find(name);
        if (it == remotes.end()) return;
        // Cleared before the erase, so that choose() does not compare against a freed Remote.
        if (active == it->second.get()) active = nullptr;
        remotes.erase(it);
        choose();
        // Needed when the last player quits: `active` is already null and choose() finds none, so
        // it sees no change and marks nothing.
        pending |= EVERYTHING;
    }

    // A command to the driven player; with none, nothing happens.
    template <class... Args> void call(const std::string& iface, const std::string& method, Args&&... args)
    {
        if (!active) return;
        // The answer may come after another player became active; a failure is still told under
        // the name of the one asked.
        Remote* target = active;
        try {
            ask(
                *target->proxy, iface, method,
                [this, target, method](const sdbus::Error* e) { complain(*target, method, e); },
                std::forward<Args>(args)...);
        } catch (const sdbus::Error& e) {
            complain(*target, method, &e);
        }
    }

    // The mirror is left alone here; the new value comes in when the player announces it.
    void setProperty(const std::string& property, const sdbus::Variant& value)
    {
        call(PROPS_IFACE, "Set", PLAYER_IFACE, property, value);
    }
};

MprisPlayer::MprisPlayer(const Options& options) : m_impl(std::make_unique<Impl>())
{
    m_impl->options = options;
    try {
        m_impl->bus = options.busAddress.empty() ? sdbus::createSessionBusConnection()
                                                 : sdbus::createSessionBusConnectionWithAddress(options.busAddress);
        m_impl->daemon = sdbus::createProxy(*m_impl->bus, BUS_IFACE, "/org/freedesktop/DBus");
        // Subscribed before ListNames is asked, so a player starting in between is not missed;
        // add() sorts out the duplicates.
        m_impl->daemon->uponSignal("NameOwnerChanged")
            .onInterface(BUS_IFACE)
            .call([this](const std::string& name, const std::string& oldOwner, const std::string& newOwner) {
                if (name.rfind(PREFIX, 0) != 0) return;
                // A restart is a quit and a start: the old state goes with the old owner.
                if (!oldOwner.empty()) m_impl->remove(name);
                if (!newOwner.empty()) m_impl->add(name);
            });
        m_impl->daemon->finishRegistration();
        ask(*m_impl->daemon, BUS_IFACE, "ListNames", [this](const sdbus::Error* e, std::vector<std::string> names) {
            if (e) {
                std::fprintf(stderr, "zim-media-service: ListNames failed: %s\n", e->getMessage().c_str());
                return;
            }
            for (const std::string& name : names) m_impl->add(name);
        });
    } catch (const sdbus::Error& e) {
        // Without a bus the object still works as one with no player: ok() is false and error()
        // says why. The daemon proxy goes first, as it uses the connection.
        m_impl->error = e.getMessage().empty() ? e.getName() : e.getMessage();
        m_impl->daemon.reset();
        m_impl->bus.reset();
    }
    // The first process() thus reports the full state, even when no player is found.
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
    // Without an Identity the bus name stands in: "org.mpris.MediaPlayer2.foo" shows as "foo".
    return m_impl->active->identity.empty() ? m_impl->active->name.substr(PREFIX.size()) : m_impl->active->identity;
}

// At least 1, even without a list or a player. Index 0 then stands for the current track, which
// itemText() and current() match.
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
    // MPRIS allows a volume above 1, so 1.3 reads as 100 here.
    return m_impl->active ? std::clamp(m_impl->active->volume * 100.0, 0.0, 100.0) : 0;
}
bool MprisPlayer::shuffle() const { return m_impl->active && m_impl->active->shuffle; }
bool MprisPlayer::repeat() const { return m_impl->active && m_impl->active->repeat; }

// As with the other commands, NOTHING is returned because nothing has changed yet; the player's
// signal brings the change through process().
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
    // The bound keeps the product within int64_t: 1e9 seconds are 1e15 microseconds. NaN and
    // infinity could not be converted either.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9) return NOTHING;
    // Relative to where the player is: 2.5 becomes 2,500,000, and a negative value goes back.
    m_impl->call(PLAYER_IFACE, "Seek", static_cast<int64_t>(seconds * 1e6));
    return NOTHING;
}

unsigned MprisPlayer::setPositionPercent(double percent)
{
    const Remote* r = m_impl->active;
    if (!r || !std::isfinite(percent)) return NOTHING;
    if (r->track.lengthUs <= 0) return NOTHING;  // no length to take a share of
    // In microseconds from the start: 25 percent of a 240 s track is 60,000,000.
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
    // Counts from the last volume the player announced; setVolume() limits the sum to 0 to 100 and
    // does nothing without a player.
    return setVolume(volume() + percent);
}

unsigned MprisPlayer::setShuffle(int value)
{
    if (m_impl->active) m_impl->setProperty("Shuffle", sdbus::Variant(flag(value, m_impl->active->shuffle)));
    return NOTHING;
}

unsigned MprisPlayer::setRepeat(int value)
{
    // Turning repeat on writes "Playlist". A toggle while the player repeats a single track writes
    // "None", since that state reads as on.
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
    // An object path cannot be empty, so a track without an id cannot be jumped to.
    if (!id.empty()) m_impl->call(TRACK_LIST_IFACE, "GoTo", sdbus::ObjectPath(id));
    return NOTHING;
}

unsigned MprisPlayer::advance(long long ms)
{
    if (ms <= 0) return NOTHING;
    // The clock also runs while paused; estimateUs() leaves that time out, and a base taken later
    // needs the right time.
    m_impl->clockMs += ms;
    if (!playing()) return NOTHING;
    // The estimate drifts from the player's own clock: ask it now and then.
    m_impl->sinceResync += ms;
    if (m_impl->sinceResync >= RESYNC_EVERY_MS) {
        m_impl->sinceResync = 0;
        // playing() was true, so `active` is not null here.
        m_impl->fetchPosition(*m_impl->active);
    }
    return POSITION;
}

// The timeout depends on the calls still waiting for an answer, so the loop has to ask again
// before each wait. Without a bus the default source is returned.
Player::PollSource MprisPlayer::pollSource() const
{
    if (!m_impl->bus) return {};
    sdbus::IConnection::PollData data = m_impl->bus->getEventLoopPollData();
    return {data.fd, data.events, data.getPollTimeout()};
}

unsigned MprisPlayer::process()
{
    if (m_impl->bus) {
        try {
            // Runs until the bus has nothing more queued; the signal and reply handlers above are
            // called from here.
            while (m_impl->bus->processPendingRequest()) {}
        } catch (const sdbus::Error& e) {
            std::fprintf(stderr, "zim-media-service: D-Bus: %s\n", e.getMessage().c_str());
        }
    }
    // Taken after the handlers ran and then cleared, so a change is told once. What was gathered
    // before a bus error is still handed out.
    unsigned out = m_impl->pending;
    m_impl->pending = NOTHING;
    return out;
}

}  // namespace zimsvc
