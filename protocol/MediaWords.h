#pragma once
// The media vocabulary, written once: every word of the wire, which way it
// goes, what its argument is, and for a report the kind the service paces it
// by. The remote sends and reads these words, the service reads and sends
// them, and the web page gets them (with the other constants it shares with
// the phone) from the service's skin reader, which is built from this table.
//
// Header only and standard library only, below both programs: the remote
// (framework side) and the service (a program of its own) include it, and it
// includes neither.
//
// Adding a word is one row below and one handler on each side that uses it;
// ARCHITECTURE.md has the checklist.

#include <cstddef>
#include <string_view>

namespace MediaWords {

enum class Direction {
    TO_SERVICE,  // a command: phone or page to the service
    TO_PHONE,    // a report: the service to every phone and page
    BOTH,        // the goodbye, said by either end
};

// What follows the word after one blank.
enum class Argument {
    NONE,
    NUMBER,     // a decimal number: the whole argument, nothing after it
    INTEGER,    // a whole number: the whole argument, no point, nothing after it
    TEXT,       // free text up to the end of the line
    ADDRESS,    // the service address the phone found (optional)
    POSITION,   // "percent shown-text" (media.pos)
    SHORTLIST,  // "first-index item<TAB>item..." (media.shortlist)
};

// The pushed reports, each paced on its own (limits/PushPacer). The order is
// the bit order of the pacer's masks, not the wire's.
enum ReportKind : int {
    REPORT_NONE = -1,  // a command, or a report that is not paced
    REPORT_APP,
    REPORT_TITLE,
    REPORT_TRACK,
    REPORT_POSITION,
    REPORT_SPEED,
    REPORT_VOLUME,
    REPORT_SHUFFLE,
    REPORT_REPEAT,
    REPORT_SHORTLIST,
    REPORT_KINDS,
};

// X(ID, "word", direction, argument, report kind, a page may send it)
#define ZIM_MEDIA_WORDS(X)                                                           \
    X(INIT, "media.init", TO_SERVICE, ADDRESS, REPORT_NONE, false)                   \
    X(GET_COMPLETE, "media.get_complete", TO_SERVICE, TEXT, REPORT_NONE, false)      \
    X(GET_SHORTLIST, "media.get_shortlist", TO_SERVICE, INTEGER, REPORT_NONE, false) \
    X(PLAY, "media.play", TO_SERVICE, NONE, REPORT_NONE, true)                       \
    X(PREV, "media.prev", TO_SERVICE, NONE, REPORT_NONE, true)                       \
    X(NEXT, "media.next", TO_SERVICE, NONE, REPORT_NONE, true)                       \
    X(ADD_POS, "media.add_pos", TO_SERVICE, NUMBER, REPORT_NONE, true)               \
    X(SET_POS, "media.set_pos", TO_SERVICE, NUMBER, REPORT_NONE, true)               \
    X(SET_VOLUME, "media.set_volume", TO_SERVICE, NUMBER, REPORT_NONE, true)         \
    X(ADD_VOLUME, "media.add_volume", TO_SERVICE, NUMBER, REPORT_NONE, true)         \
    X(SET_SHUFFLE, "media.set_shuffle", TO_SERVICE, INTEGER, REPORT_NONE, true)      \
    X(SET_REPEAT, "media.set_repeat", TO_SERVICE, INTEGER, REPORT_NONE, true)        \
    X(SET_TRACK, "media.set_track", TO_SERVICE, INTEGER, REPORT_NONE, true)          \
    X(CLOSE, "media.close", BOTH, NONE, REPORT_NONE, false)                          \
    X(CONNECT, "media.connect", TO_PHONE, NONE, REPORT_NONE, false)                  \
    X(APP, "media.app", TO_PHONE, TEXT, REPORT_APP, false)                           \
    X(TITLE, "media.title", TO_PHONE, TEXT, REPORT_TITLE, false)                     \
    X(POS, "media.pos", TO_PHONE, POSITION, REPORT_POSITION, false)                  \
    X(TRACK, "media.track", TO_PHONE, INTEGER, REPORT_TRACK, false)                  \
    X(VOLUME, "media.volume", TO_PHONE, NUMBER, REPORT_VOLUME, false)                \
    X(SPEED, "media.speed", TO_PHONE, NUMBER, REPORT_SPEED, false)                   \
    X(SHUFFLE, "media.shuffle", TO_PHONE, INTEGER, REPORT_SHUFFLE, false)            \
    X(REPEAT, "media.repeat", TO_PHONE, INTEGER, REPORT_REPEAT, false)               \
    X(SHORTLIST, "media.shortlist", TO_PHONE, SHORTLIST, REPORT_SHORTLIST, false)

enum WordId : int {
#define ZIM_MEDIA_WORD_ID(id, text, direction, argument, report, page) id,
    ZIM_MEDIA_WORDS(ZIM_MEDIA_WORD_ID)
#undef ZIM_MEDIA_WORD_ID
        WORD_COUNT,
};

struct Word {
    WordId id;
    std::string_view text;
    Direction direction;
    Argument argument;
    ReportKind report;
    bool fromPage;  // the web page may send it (the session words are the service's business)
};

inline constexpr Word WORDS[] = {
#define ZIM_MEDIA_WORD_ROW(id, text, direction, argument, report, page) \
    {id, text, Direction::direction, Argument::argument, report, page},
    ZIM_MEDIA_WORDS(ZIM_MEDIA_WORD_ROW)
#undef ZIM_MEDIA_WORD_ROW
};
static_assert(sizeof WORDS / sizeof WORDS[0] == WORD_COUNT);

// The rows' names ("PLAY"), for a table written out for the page.
inline constexpr const char* NAMES[] = {
#define ZIM_MEDIA_WORD_NAME(id, text, direction, argument, report, page) #id,
    ZIM_MEDIA_WORDS(ZIM_MEDIA_WORD_NAME)
#undef ZIM_MEDIA_WORD_NAME
};

// The playlist rows a phone asks for (GET_SHORTLIST's argument); the service
// decides how many it answers.
inline constexpr int SHORTLIST_ROWS = 14;

constexpr const Word& word(WordId id) { return WORDS[id]; }
constexpr std::string_view text(WordId id) { return WORDS[id].text; }

// The row of a word, or null for one that is not ours.
constexpr const Word* find(std::string_view text)
{
    for (const Word& w : WORDS)
        if (w.text == text) return &w;
    return nullptr;
}

// The word of a paced report kind (empty for none).
constexpr std::string_view reportWord(ReportKind kind)
{
    for (const Word& w : WORDS)
        if (w.report == kind && kind != REPORT_NONE) return w.text;
    return {};
}

// Every paced kind is some word's.
static_assert([] {
    for (int k = 0; k < REPORT_KINDS; ++k) {
        bool found = false;
        for (const Word& w : WORDS) found = found || w.report == k;
        if (!found) return false;
    }
    return true;
}());

constexpr bool isCommand(const Word& w) { return w.direction != Direction::TO_PHONE; }
constexpr bool isReport(const Word& w) { return w.direction != Direction::TO_SERVICE; }

}  // namespace MediaWords
