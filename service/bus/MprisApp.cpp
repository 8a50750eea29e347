#include "service/bus/MprisApp.h"

#include <algorithm>
#include <vector>

#include "service/bus/MprisBus.h"
#include "service/log/ServiceLog.h"
#include "service/players/Player.h"

namespace zimsvc {

namespace {

const std::string PATH = "/org/mpris/MediaPlayer2";
const std::string ROOT_IFACE = "org.mpris.MediaPlayer2";
const std::string PLAYER_IFACE = "org.mpris.MediaPlayer2.Player";
const std::string TRACK_LIST_IFACE = "org.mpris.MediaPlayer2.TrackList";
const std::string PROPS_IFACE = "org.freedesktop.DBus.Properties";
const std::string PREFIX = MprisBus::PLAYER_PREFIX;

}  // namespace

MprisApp::MprisApp(sdbus::IConnection& bus, std::string owner, const long long& clockMs, Changed changed)
    : m_bus(bus), m_owner(std::move(owner)), m_clockMs(clockMs), m_changed(std::move(changed))
{
    m_state.positionAtMs = clockMs;
}

MprisApp::~MprisApp() = default;

std::string MprisApp::name() const
{
    std::string best;
    for (const std::string& n : m_names)
        if (best.empty() || n.size() < best.size()) best = n;
    return best;
}

std::string MprisApp::names() const
{
    std::string out = name();
    for (const std::string& n : m_names)
        if (n != name()) out += " and " + n;
    return out;
}

std::string MprisApp::displayName() const
{
    if (!m_state.identity.empty()) return m_state.identity;
    std::string n = name();
    return n.rfind(PREFIX, 0) == 0 ? n.substr(PREFIX.size()) : n;
}

bool MprisApp::follow(std::string& why)
{
    try {
        // Calls go to the unique name: a player that restarts under the same
        // well-known name is a new player, and is followed as one.
        m_proxy = sdbus::createProxy(m_bus, m_owner, PATH);
        m_proxy->uponSignal("PropertiesChanged")
            .onInterface(PROPS_IFACE)
            .call([this](const std::string& iface, const PropertyMap& props,
                         const std::vector<std::string>& invalidated) {
                if (!fromOwner()) return;
                // A player that could not answer before is asked again when it speaks.
                if (!ready() && m_player == Asked::FAILED) fetchAll(false);
                if (!ready() && m_root == Asked::FAILED) fetchAll(true);
                if (iface == PLAYER_IFACE) apply(m_state.applyPlayer(props, m_clockMs));
                else if (iface == ROOT_IFACE) apply(m_state.applyRoot(props));
                else if (iface == TRACK_LIST_IFACE) fetchTracks();
                // Values left out of the signal are asked for.
                if (!invalidated.empty() && (iface == PLAYER_IFACE || iface == ROOT_IFACE))
                    fetchAll(iface == ROOT_IFACE);
            });
        m_proxy->uponSignal("Seeked").onInterface(PLAYER_IFACE).call([this](int64_t positionUs) {
            if (!fromOwner()) return;
            m_state.setPosition(positionUs, m_clockMs);
            report(POSITION);
        });
        for (const char* signal : {"TrackListReplaced", "TrackAdded", "TrackRemoved", "TrackMetadataChanged"})
            m_proxy->registerSignalHandler(TRACK_LIST_IFACE, signal, [this](sdbus::Signal&) {
                if (fromOwner()) fetchTracks();
            });
        m_proxy->finishRegistration();
    } catch (const sdbus::Error& e) {
        why = errorText(e);
        m_proxy.reset();
        return false;
    }
    fetchAll(true);
    fetchAll(false);
    return true;
}

// Every player signals on the same object path, so a signal from another
// player (or from anybody naming the player's path) must not count.
bool MprisApp::fromOwner() const
{
    const sdbus::Message* message = m_proxy ? m_proxy->getCurrentlyProcessedMessage() : nullptr;
    return message && message->getSender() == m_owner;
}

void MprisApp::complain(const std::string& what, const sdbus::Error* e) const
{
    if (e) ServiceLog::warning(name() + ": " + what + " failed: " + errorText(*e));
}

void MprisApp::report(unsigned changes, bool startedPlaying) { m_changed(*this, changes, startedPlaying); }

void MprisApp::apply(const MprisState::Applied& a)
{
    if (a.askPosition) fetchPosition();
    if (a.askTracks && ready()) fetchTracks();
    report(a.changes, a.startedPlaying);
}

void MprisApp::updateReady()
{
    if (m_player == Asked::ANSWERED && m_root != Asked::ASKING) m_ready = true;
}

void MprisApp::askAgainSoon()
{
    if (m_askAgainAtMs >= 0) return;
    m_askAgainAtMs = m_clockMs + m_askAgainDelayMs;
    m_askAgainDelayMs = std::min(m_askAgainDelayMs * 2, LAST_ASK_AGAIN_MS);
}

void MprisApp::fetchAll(bool root)
{
    (root ? m_root : m_player) = Asked::ASKING;
    const std::string iface = root ? ROOT_IFACE : PLAYER_IFACE;
    bool sent = mprisAsk(
        *m_proxy, PROPS_IFACE, "GetAll",
        [this, root, iface](const sdbus::Error* e, PropertyMap props) {
            Asked& asked = root ? m_root : m_player;
            const bool wasReady = ready();
            if (e) {
                asked = Asked::FAILED;
                // Said once: a player that is still starting fails a few times.
                if (!m_saidFailure)
                    ServiceLog::info(name() + ": GetAll " + iface + " failed: " + errorText(*e) +
                                     "; asking again while it owns its name");
                m_saidFailure = true;
                // A root interface that fails while the player answers is not there
                // to be had: the player is driven without it.
                if (!root || m_player != Asked::ANSWERED) askAgainSoon();
                updateReady();
                if (!wasReady && ready()) fetchTracks();
                report(NOTHING);
                return;
            }
            asked = Asked::ANSWERED;
            updateReady();
            MprisState::Applied a = root ? m_state.applyRoot(props) : m_state.applyPlayer(props, m_clockMs);
            // A root interface that failed before the player answered may be there now.
            if (!root && m_root == Asked::FAILED) fetchAll(true);
            if (!wasReady && ready()) {
                // The track list is read whenever its interface answers.
                a.askTracks = true;
                if (m_saidFailure) ServiceLog::info(name() + " answers now");
            }
            apply(a);
        },
        iface);
    if (!sent) {
        (root ? m_root : m_player) = Asked::FAILED;
        askAgainSoon();
    }
}

void MprisApp::process()
{
    if (m_askAgainAtMs < 0 || m_clockMs < m_askAgainAtMs) return;
    m_askAgainAtMs = -1;
    if (m_player == Asked::FAILED) fetchAll(false);
    if (m_root == Asked::FAILED && m_player != Asked::ANSWERED) fetchAll(true);
}

long long MprisApp::waitMs() const { return m_askAgainAtMs < 0 ? -1 : std::max(0LL, m_askAgainAtMs - m_clockMs); }

void MprisApp::fetchPosition()
{
    mprisAsk(
        *m_proxy, PROPS_IFACE, "Get",
        [this](const sdbus::Error* e, sdbus::Variant v) {
            if (e) return;  // players may refuse it; the estimate goes on
            m_state.setPosition(toInt64(v, m_state.positionUs), m_clockMs);
        },
        PLAYER_IFACE, "Position");
}

void MprisApp::fetchTracks()
{
    mprisAsk(
        *m_proxy, PROPS_IFACE, "Get",
        [this](const sdbus::Error* e, sdbus::Variant v) {
            if (e || v.peekValueType() != "ao") {
                // No track list to be had: said only when the player claimed one.
                if (e && m_state.hasTrackList) complain("TrackList.Tracks", e);
                if (m_state.tracks.empty()) return;
                m_state.tracks.clear();
                return report(LIST | TRACK);
            }
            std::vector<sdbus::ObjectPath> ids = v.get<std::vector<sdbus::ObjectPath>>();
            mprisAsk(
                *m_proxy, TRACK_LIST_IFACE, "GetTracksMetadata",
                [this](const sdbus::Error* e2, std::vector<PropertyMap> rows) {
                    if (e2) return complain("GetTracksMetadata", e2);
                    m_state.tracks.clear();
                    for (const PropertyMap& row : rows) m_state.tracks.push_back(trackInfo(row));
                    report(LIST | TRACK);
                },
                ids);
        },
        TRACK_LIST_IFACE, "Tracks");
}

void MprisApp::setPlayerProperty(const std::string& property, const sdbus::Variant& value)
{
    call(PROPS_IFACE, "Set", PLAYER_IFACE, property, value);
}

}  // namespace zimsvc
