#pragma once
// Text of the wire: splitting datagrams into messages, strict number reading,
// and the state reports of the media vocabulary.

#include <string>
#include <vector>

#include "protocol/MediaWords.h"
#include "service/base/StrictNumber.h"  // parseInt, parseDouble: the wire's numbers
#include "service/players/Player.h"

namespace zimsvc {

// Longest message text; with its 0x00 terminator a datagram holds at most 2048 bytes.
constexpr size_t MAX_TEXT = 2047;
constexpr size_t MAX_DATAGRAM = MAX_TEXT + 1;

// The non-empty NUL-separated pieces of one datagram (the end also ends a piece).
std::vector<std::string> splitMessages(const char* bytes, size_t length);

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(long long seconds);

// Split at the first blank: the word, and the argument (empty without a blank).
void splitCommand(const std::string& line, std::string& word, std::string& argument);

std::string reportApp(const std::string& name);
std::string reportTitle(const Player& p);
// "media.pos 42.50 1:02 [3/31] 3:10"
std::string reportPosition(const Player& p);
std::string reportVolume(const Player& p);
std::string reportSpeed(const Player& p);
std::string reportShuffle(const Player& p);
std::string reportRepeat(const Player& p);
std::string reportTrack(const Player& p);  // 1-based, as on the wire
// A window of up to count items around the current track, cut to fit one message.
// The window of count items around the current track; with a first track
// number (1-based, above 0) the window that starts there, moved back where
// the list ends sooner.
std::string reportShortlist(const Player& p, int count, int firstTrack = 0);
std::string reportClose();

// Every byte printable: 0x00 as \0, other control and high bytes as \xNN, quotes and backslashes escaped.
std::string readable(const char* bytes, size_t length);

}  // namespace zimsvc
