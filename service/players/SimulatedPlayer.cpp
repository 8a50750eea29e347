/*
 * Plays a list of tracks without any sound: time moves only when advance() is called. Two indexes
 * must agree: m_orderPos is a slot in the play order, m_current the track in that slot, so
 * m_order[m_orderPos] == m_current after each operation. Stepping goes through goTo(), while
 * buildOrder() replaces the order and finds the slot of the current track again. Change bits are
 * returned, not stored.
 */
#include "service/players/SimulatedPlayer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zimsvc {

namespace {
double clampPercent(double v) { return std::min(100.0, std::max(0.0, v)); }
// -1 inverts the present state; 0 and other negative values such as -2 mean off.
bool flag(int value, bool now) { return value == -1 ? !now : value > 0; }
}  // namespace

SimulatedPlayer::SimulatedPlayer(std::vector<Track> tracks, unsigned seed) : m_tracks(std::move(tracks)), m_rng(seed)
{
    // The list must not be empty, since goTo() takes a remainder by its size and track() indexes
    // it. Durations of at least one second let advance() use up time on each full track.
    if (m_tracks.empty()) m_tracks.push_back(Track{"", "", 1});
    for (Track& t : m_tracks)
        if (t.seconds < 1) t.seconds = 1;
    buildOrder();
}

std::string SimulatedPlayer::itemText(int index) const
{
    const Track& t = trackAt(index);
    return t.artist + " - " + t.title;
}

// Leaves the current track and its position alone. Without shuffle the slot equals the track
// index; with it the current track is swapped into slot 0.
void SimulatedPlayer::buildOrder()
{
    m_order.resize(m_tracks.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_shuffle) {
        std::shuffle(m_order.begin(), m_order.end(), m_rng);
        // Start the new order with what is playing now, so nothing jumps.
        auto it = std::find(m_order.begin(), m_order.end(), m_current);
        std::iter_swap(m_order.begin(), it);
    }
    m_orderPos = static_cast<int>(std::find(m_order.begin(), m_order.end(), m_current) - m_order.begin());
}

unsigned SimulatedPlayer::goTo(int orderPos)
{
    int n = static_cast<int>(m_order.size());
    // Wraps in both directions, as % keeps the sign in C++: with 32 tracks, -1 becomes 31 and 32
    // becomes 0.
    m_orderPos = ((orderPos % n) + n) % n;
    m_current = m_order[static_cast<size_t>(m_orderPos)];
    m_posMs = 0;
    return TRACK | POSITION;
}

unsigned SimulatedPlayer::togglePlay()
{
    m_playing = !m_playing;
    return PLAYING;
}

unsigned SimulatedPlayer::prev() { return goTo(m_orderPos - 1); }

unsigned SimulatedPlayer::next()
{
    if (m_orderPos + 1 >= static_cast<int>(m_order.size()) && m_shuffle) {
        // With a single track, slot 1 wraps back to 0 and the same track restarts.
        buildOrder();  // a fresh round; the current track opens it, so step past it
        return goTo(1);
    }
    return goTo(m_orderPos + 1);
}

unsigned SimulatedPlayer::addPosition(double seconds)
{
    // NaN or infinity must not reach the cast to long long below, where the result would be
    // undefined.
    if (!std::isfinite(seconds)) return NOTHING;
    double ms = static_cast<double>(m_posMs) + seconds * 1000.0;
    // Seeking stays inside the track: 10 seconds back from 5000 ms gives 0. The exact end is
    // allowed, and the next advance() while playing then leaves the track at once.
    m_posMs = static_cast<long long>(std::min(static_cast<double>(durationMs()), std::max(0.0, ms)));
    return POSITION;
}

unsigned SimulatedPlayer::setPositionPercent(double percent)
{
    if (!std::isfinite(percent)) return NOTHING;
    m_posMs = static_cast<long long>(static_cast<double>(durationMs()) * clampPercent(percent) / 100.0);
    return POSITION;
}

unsigned SimulatedPlayer::setVolume(double percent)
{
    if (!std::isfinite(percent)) return NOTHING;
    m_volume = clampPercent(percent);
    return VOLUME;
}

unsigned SimulatedPlayer::addVolume(double percent)
{
    if (!std::isfinite(percent)) return NOTHING;
    return setVolume(m_volume + percent);
}

unsigned SimulatedPlayer::setShuffle(int value)
{
    m_shuffle = flag(value, m_shuffle);
    // Rebuilt even if the flag did not change, so switching shuffle on twice draws a new order.
    buildOrder();
    return SHUFFLE;
}

unsigned SimulatedPlayer::setRepeat(int value)
{
    m_repeat = flag(value, m_repeat);
    return REPEAT;
}

unsigned SimulatedPlayer::setTrack(int index)
{
    if (index < 0 || index >= trackCount()) return NOTHING;
    m_current = index;
    m_orderPos = static_cast<int>(std::find(m_order.begin(), m_order.end(), index) - m_order.begin());
    m_posMs = 0;
    unsigned changed = TRACK | POSITION;
    if (!m_playing) changed |= PLAYING;
    m_playing = true;
    return changed;
}

unsigned SimulatedPlayer::advance(long long ms)
{
    unsigned changed = NOTHING;
    // A stalled loop (suspended machine) should not spin through days of short tracks.
    ms = std::min(ms, 86400000LL);
    while (m_playing && ms > 0) {
        long long left = durationMs() - m_posMs;
        if (ms < left) {
            m_posMs += ms;
            changed |= POSITION;
            break;
        }
        // Time beyond the track's end carries over: 5000 ms at 210000 of 214000 uses 4000 here and
        // leaves 1000 for the next track.
        ms -= left;
        bool last = m_orderPos + 1 >= static_cast<int>(m_order.size());
        if (last && !m_repeat) {
            // The end of the list: stop at the start of the last track.
            m_posMs = 0;
            m_playing = false;
            changed |= PLAYING | POSITION;
            break;
        }
        changed |= next();
    }
    return changed;
}

}  // namespace zimsvc
