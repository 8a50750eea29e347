#pragma once
// Which of the players on the bus the service drives: the one playing, else the
// one most recently active. The choice sticks: a player that merely changes (a
// seek, a volume) does not take over from the driven one; only one that starts
// playing does, or any when the driven one is gone. A pure function of what is
// known about each player, so every case can be tried without a bus.

#include <string>
#include <vector>

namespace zimsvc {

struct PlayerCandidate {
    bool ready = false;  // its player properties arrived: until then it is not a player to drive
    bool playing = false;
    // When it last started playing and last changed, as serial numbers of one
    // counter: a larger one is later.
    long long playingSince = 0;
    long long lastActive = 0;
};

struct PlayerChoice {
    enum class Reason { NONE, KEPT, ONLY_ONE, PLAYING, ACTIVE_LAST };
    int index = -1;  // into the candidates; -1: none to drive
    Reason reason = Reason::NONE;
    int candidates = 0;  // how many were ready
};

// `driven`: the index of the player driven now, -1 for none.
PlayerChoice choosePlayer(const std::vector<PlayerCandidate>& players, int driven);

// Why, in a few words for the log ("it started playing last").
std::string reasonText(PlayerChoice::Reason reason);

}  // namespace zimsvc
