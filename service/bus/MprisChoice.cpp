/*
 * Picks the player to drive in one pass over the candidates, comparing each ready one with the
 * best so far. The reason is worked out afterwards from the result, and reasonText() words it. No
 * state is kept between calls: the caller passes in the present choice.
 */
#include "service/bus/MprisChoice.h"

namespace zimsvc {

PlayerChoice choosePlayer(const std::vector<PlayerCandidate>& players, int driven)
{
    const int count = static_cast<int>(players.size());
    // An index out of range or a driven player that is not ready counts as none driven.
    const bool haveDriven = driven >= 0 && driven < count && players[static_cast<size_t>(driven)].ready;
    PlayerChoice choice;
    int best = haveDriven ? driven : -1;
    for (int i = 0; i < count; ++i) {
        const PlayerCandidate& p = players[static_cast<size_t>(i)];
        if (!p.ready) continue;
        ++choice.candidates;
        if (best < 0) {
            best = i;
            continue;
        }
        const PlayerCandidate& b = players[static_cast<size_t>(best)];
        // With the driven player playing since 4, another since 7 takes over; equal numbers change
        // nothing.
        bool startedLater = p.playing && (!b.playing || p.playingSince > b.playingSince);
        // With none driven yet, a quiet player is chosen by its last change.
        bool activeLater = !haveDriven && !p.playing && !b.playing && p.lastActive > b.lastActive;
        if (startedLater || activeLater) best = i;
    }
    choice.index = best;
    // The order matters: a sole new player that is playing gets PLAYING, not ONLY_ONE.
    if (best < 0) choice.reason = PlayerChoice::Reason::NONE;
    else if (best == driven && haveDriven) choice.reason = PlayerChoice::Reason::KEPT;
    else if (players[static_cast<size_t>(best)].playing) choice.reason = PlayerChoice::Reason::PLAYING;
    else if (choice.candidates == 1) choice.reason = PlayerChoice::Reason::ONLY_ONE;
    else choice.reason = PlayerChoice::Reason::ACTIVE_LAST;
    return choice;
}

std::string reasonText(PlayerChoice::Reason reason)
{
    switch (reason) {
    case PlayerChoice::Reason::NONE: return "there is none";
    case PlayerChoice::Reason::KEPT: return "it was driven already";
    case PlayerChoice::Reason::ONLY_ONE: return "it is the only player";
    case PlayerChoice::Reason::PLAYING: return "it started playing last";
    case PlayerChoice::Reason::ACTIVE_LAST: return "none plays, and it was active last";
    }
    return {};
}

}  // namespace zimsvc
