/*
 * Serves an MPRIS object over sdbus-c++ from plain member fields: getters read the fields, and
 * incoming methods and property writes are only recorded as text. The constructor connects and
 * takes the names, publish() registers the object, and pump() handles waiting requests and does a
 * late publish when its time has come. The test's set functions change a field and then send the
 * signal, if there is an object to send it. Handlers run inside pump() on the caller's thread, so
 * the fields need no lock.
 */
#include "tests/support/bus/FakeMprisPlayer.h"

#include <cstdio>
#include <map>

namespace zimtest {

namespace {

const char* ROOT = "org.mpris.MediaPlayer2";
const char* PLAYER = "org.mpris.MediaPlayer2.Player";
const char* TRACK_LIST = "org.mpris.MediaPlayer2.TrackList";

using Metadata = std::map<std::string, sdbus::Variant>;

// %g drops trailing zeros, so 0.425 is recorded as "0.425", where std::to_string would give
// "0.425000".
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Unset fields leave their key out altogether instead of sending an empty value. The Metadata
// property and the rows of GetTracksMetadata both come from here.
Metadata metadataOf(const FakeMprisPlayer::Track& t)
{
    Metadata m;
    if (!t.id.empty()) m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(t.id));
    if (!t.title.empty()) m["xesam:title"] = sdbus::Variant(t.title);
    if (!t.artists.empty()) m["xesam:artist"] = sdbus::Variant(t.artists);
    if (!t.url.empty()) m["xesam:url"] = sdbus::Variant(t.url);
    if (t.lengthUs > 0) m["mpris:length"] = sdbus::Variant(t.lengthUs);
    return m;
}

}  // namespace

FakeMprisPlayer::FakeMprisPlayer(const std::string& address, const std::string& suffix, const std::string& identity,
                                 bool withTrackList)
    : FakeMprisPlayer(address, suffix, identity, Options{withTrackList, -1, 0, {}})
{}

FakeMprisPlayer::FakeMprisPlayer(const std::string& address, const std::string& suffix, const std::string& identity,
                                 const Options& options)
    : m_identity(identity), m_options(options)
{
    try {
        m_bus = sdbus::createSessionBusConnectionWithAddress(address);
        // Published first, the name last, so whoever sees it appear finds the
        // object ready; a late player takes its name and publishes later.
        if (options.publishAfterMs <= 0) publish();
        m_bus->requestName(std::string("org.mpris.MediaPlayer2.") + suffix);
        for (const std::string& more : options.moreNames)
            m_bus->requestName(std::string("org.mpris.MediaPlayer2.") + more);
        // Counted from when the names are held. pump() looks at it only while there is no object,
        // so it has no effect on a player published above.
        m_publishAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.publishAfterMs);
    } catch (const sdbus::Error& e) {
        // A non-empty m_why makes ok() false. The object goes before the connection it was created
        // on.
        m_why = e.getMessage();
        m_object.reset();
        m_bus.reset();
    }
}

std::string FakeMprisPlayer::uniqueName() const { return m_bus ? m_bus->getUniqueName() : std::string(); }

void FakeMprisPlayer::publish()
{
    const bool withTrackList = m_options.trackList;
    // The claim is separate from the interface: trackList true with claimsTrackList 0 answers
    // HasTrackList with false, yet GoTo and Tracks still work. With -1 the claim follows
    // trackList.
    const bool claims = m_options.claimsTrackList < 0 ? withTrackList : m_options.claimsTrackList > 0;
    {
        auto o = sdbus::createObject(*m_bus, "/org/mpris/MediaPlayer2");
        o->registerMethod("Raise").onInterface(ROOT).implementedAs([this] { record("Raise"); });
        o->registerMethod("Quit").onInterface(ROOT).implementedAs([this] { record("Quit"); });
        o->registerProperty("Identity").onInterface(ROOT).withGetter([this] { return m_identity; });
        o->registerProperty("CanQuit").onInterface(ROOT).withGetter([] { return true; });
        o->registerProperty("CanRaise").onInterface(ROOT).withGetter([] { return false; });
        o->registerProperty("HasTrackList").onInterface(ROOT).withGetter([claims] { return claims; });

        // Each handler keeps its own std::string copy of the name, since m moves on with the loop
        // while the handlers live as long as the object.
        for (const char* m : {"PlayPause", "Play", "Pause", "Stop", "Next", "Previous"})
            o->registerMethod(m).onInterface(PLAYER).implementedAs([this, name = std::string(m)] { record(name); });
        o->registerMethod("Seek").onInterface(PLAYER).implementedAs(
            [this](int64_t offset) { record("Seek " + std::to_string(offset)); });
        o->registerMethod("SetPosition")
            .onInterface(PLAYER)
            .implementedAs([this](sdbus::ObjectPath track, int64_t position) {
                record("SetPosition " + std::string(track) + " " + std::to_string(position));
            });
        o->registerMethod("OpenUri").onInterface(PLAYER).implementedAs(
            [this](std::string uri) { record("OpenUri " + uri); });
        o->registerProperty("PlaybackStatus").onInterface(PLAYER).withGetter([this] { return m_status; });
        o->registerProperty("Metadata").onInterface(PLAYER).withGetter([this] { return metadataOf(m_track); });
        o->registerProperty("Position").onInterface(PLAYER).withGetter([this] { return m_positionUs; });
        o->registerProperty("Rate").onInterface(PLAYER).withGetter([] { return 1.0; });
        // A write is recorded but not applied: Volume, like Shuffle and LoopStatus below, reads
        // the old value until the test calls the matching set function. A test can so tell a
        // request from the player's answer to it.
        o->registerProperty("Volume")
            .onInterface(PLAYER)
            .withGetter([this] { return m_volume; })
            .withSetter([this](double v) { record("Set Volume " + number(v)); });
        o->registerProperty("Shuffle")
            .onInterface(PLAYER)
            .withGetter([this] { return m_shuffle; })
            .withSetter([this](bool v) { record(std::string("Set Shuffle ") + (v ? "true" : "false")); });
        o->registerProperty("LoopStatus")
            .onInterface(PLAYER)
            .withGetter([this] { return m_loop; })
            .withSetter([this](std::string v) { record("Set LoopStatus " + v); });
        for (const char* p : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious", "CanControl"})
            o->registerProperty(p).onInterface(PLAYER).withGetter([] { return true; });
        o->registerSignal("Seeked").onInterface(PLAYER).withParameters<int64_t>();

        if (withTrackList) {
            o->registerMethod("GoTo").onInterface(TRACK_LIST).implementedAs([this](sdbus::ObjectPath id) {
                record("GoTo " + std::string(id));
            });
            // Rows come in the order of the ids asked for, not in track list order. An unknown id
            // adds no row, and an id asked for twice gives its row twice.
            o->registerMethod("GetTracksMetadata")
                .onInterface(TRACK_LIST)
                .implementedAs([this](std::vector<sdbus::ObjectPath> ids) {
                    std::vector<Metadata> rows;
                    for (const sdbus::ObjectPath& id : ids)
                        for (const Track& t : m_tracks)
                            if (t.id == std::string(id)) rows.push_back(metadataOf(t));
                    return rows;
                });
            o->registerProperty("Tracks").onInterface(TRACK_LIST).withGetter([this] {
                std::vector<sdbus::ObjectPath> ids;
                for (const Track& t : m_tracks) ids.emplace_back(t.id);
                return ids;
            });
            o->registerProperty("CanEditTracks").onInterface(TRACK_LIST).withGetter([] { return false; });
            o->registerSignal("TrackListReplaced")
                .onInterface(TRACK_LIST)
                .withParameters<std::vector<sdbus::ObjectPath>, sdbus::ObjectPath>();
        }
        o->finishRegistration();
        // Stored only once registration is complete, so published() is never true for a half-built
        // object; if a call above throws, m_object stays null.
        m_object = std::move(o);
    }
}

FakeMprisPlayer::~FakeMprisPlayer() { quit(); }

// The object is released before its connection. Afterwards pump() returns false, fd() is -1 and
// the set functions change fields only; a second call, as from the destructor, does nothing.
void FakeMprisPlayer::quit()
{
    m_object.reset();
    m_bus.reset();
}

bool FakeMprisPlayer::pump()
{
    bool any = false;
    if (!m_bus) return false;
    // Publishing comes before the requests are handled, so calls waiting at that moment already
    // find the object. If it fails, m_object is still null and the next pump() tries again.
    if (!m_object && std::chrono::steady_clock::now() >= m_publishAt) {
        try {
            publish();
        } catch (const sdbus::Error& e) {
            m_why = e.getMessage();
        }
    }
    while (m_bus->processPendingRequest()) any = true;
    return any;
}

int FakeMprisPlayer::fd() const { return m_bus ? m_bus->getEventLoopPollData().fd : -1; }

// The field is set before the signal, because sd-bus reads the value to announce through the
// getter. Before a late publish only the field changes, and the object shows that value once it
// appears. The other property setters work the same way.
void FakeMprisPlayer::setStatus(const std::string& status)
{
    m_status = status;
    if (m_object) m_object->emitPropertiesChangedSignal(PLAYER, {"PlaybackStatus"});
}

void FakeMprisPlayer::setTrack(const Track& track)
{
    m_track = track;
    // A new track starts at 0; only Metadata is announced, so a client learns the position by
    // reading it.
    m_positionUs = 0;
    if (m_object) m_object->emitPropertiesChangedSignal(PLAYER, {"Metadata"});
}

void FakeMprisPlayer::setVolume(double volume)
{
    m_volume = volume;
    if (m_object) m_object->emitPropertiesChangedSignal(PLAYER, {"Volume"});
}

void FakeMprisPlayer::setShuffle(bool on)
{
    m_shuffle = on;
    if (m_object) m_object->emitPropertiesChangedSignal(PLAYER, {"Shuffle"});
}

void FakeMprisPlayer::setLoopStatus(const std::string& loop)
{
    m_loop = loop;
    if (m_object) m_object->emitPropertiesChangedSignal(PLAYER, {"LoopStatus"});
}

void FakeMprisPlayer::setIdentity(const std::string& identity)
{
    m_identity = identity;
    if (m_object) m_object->emitPropertiesChangedSignal(ROOT, {"Identity"});
}

// MPRIS leaves Position out of PropertiesChanged, so a jump is told by Seeked, with the new
// position in microseconds.
void FakeMprisPlayer::seek(int64_t positionUs)
{
    m_positionUs = positionUs;
    if (m_object) m_object->emitSignal("Seeked").onInterface(PLAYER).withArguments(positionUs);
}

void FakeMprisPlayer::setTracks(const std::vector<Track>& tracks)
{
    m_tracks = tracks;
    std::vector<sdbus::ObjectPath> ids;
    for (const Track& t : tracks) ids.emplace_back(t.id);
    // The signal carries the ids and the current track. An empty string is no valid object path,
    // so "/" stands in when no track is set.
    if (m_object)
        m_object->emitSignal("TrackListReplaced")
            .onInterface(TRACK_LIST)
            .withArguments(ids, sdbus::ObjectPath(m_track.id.empty() ? "/" : m_track.id));
}

}  // namespace zimtest
