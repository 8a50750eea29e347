#pragma once
// The remote's skin object ids and the names a skin file gives them. The form
// registers these names before it reads the skin; the media service reads the
// same skin with the same names to lay out its web page, and gives the page
// the buttons' commands from here.

#include "protocol/MediaWords.h"

struct RemoteSkin {
    // Skin object ids; they are also the command ids the screen reports.
    enum Id {
        ID_QUIT = 1,
        ID_HOME = 2,
        ID_PLAY = 10,
        ID_PREV = 11,
        ID_NEXT = 12,
        ID_REV = 13,
        ID_FFW = 14,
        ID_SHUFFLE = 15,
        ID_REPEAT = 16,
        ID_POS = 20,
        ID_VOLUME = 21,
        ID_TEXT_APP = 100,
        ID_TEXT_TITLE = 101,
        ID_TEXT_POS = 102,
        ID_PLAYLIST = 200,
    };

    struct Name {
        const char* name;
        int id;
    };
    // Registered in this order before the skin is read.
    static constexpr Name NAMES[] = {
        {"quit", ID_QUIT},
        {"rerivov", ID_HOME},
        {"play", ID_PLAY},
        {"prev", ID_PREV},
        {"next", ID_NEXT},
        {"rev", ID_REV},
        {"ffw", ID_FFW},
        {"shuffle", ID_SHUFFLE},
        {"repeat", ID_REPEAT},
        {"pos", ID_POS},
        {"volume", ID_VOLUME},
        {"text_app", ID_TEXT_APP},
        {"text_title", ID_TEXT_TITLE},
        {"text_pos", ID_TEXT_POS},
        {"playlist", ID_PLAYLIST},
    };
    static constexpr const char* PATH = "/res/classic/skin.txt";

    // What a tap on a plain button sends: the word, then (after a blank) the
    // argument when there is one. The sliders and the list send their value.
    struct ButtonCommand {
        int id;
        MediaWords::WordId word;
        const char* argument;
    };
    static constexpr ButtonCommand BUTTON_COMMANDS[] = {
        {ID_PLAY, MediaWords::PLAY, ""},           {ID_PREV, MediaWords::PREV, ""},
        {ID_NEXT, MediaWords::NEXT, ""},           {ID_REV, MediaWords::ADD_POS, "-6"},
        {ID_FFW, MediaWords::ADD_POS, "5"},        {ID_SHUFFLE, MediaWords::SET_SHUFFLE, "-1"},
        {ID_REPEAT, MediaWords::SET_REPEAT, "-1"},
    };
};
