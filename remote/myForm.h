#pragma once
// The remote control: one full-screen form that is also the screen holding the
// skin's objects and the receiver of the discovery client's and the command
// port's events.

#include <string>
#include <string_view>

#include "app/bWidget.h"
#include "graphics/bFont.h"
#include "net/bCallback.h"
#include "net/bNetPort.h"
#include "net/bSemaphore.h"
#include "net/c4Client.h"
#include "platform/base/String.h"
#include "remote/RemoteSkin.h"
#include "remote/RequestPacer.h"
#include "remote/SessionRepair.h"
#include "screen/bScreen.h"

class bScreenButton;
class bScreenList;
class bScreenSlider;
class bScreenText;

class myForm : public bWidget, public bScreen, public bCallback {
public:
    // Skin object ids (myForm::ID_PLAY, ...); they are also the command ids the screen reports.
    using enum RemoteSkin::Id;
    // What the title shows about the connection (clear's state).
    enum {
        SHOW_UNCHANGED = -1,  // the title stays as it is
        SHOW_SEARCHING = 0,
        SHOW_CLOSED_BY_USER = 1,
        SHOW_CLOSED_BY_SERVICE = 2,
        SHOW_WAITING = 3,  // a service holds the open request for its owner's answer: searching goes on
        SHOW_DENIED = 4,   // its owner said no: no more searching until the zimhome button
    };
    static constexpr int DISCOVERY_PORT = 6633;
    static constexpr int TICK_MS = 100;        // the form's timer: hold polling, redraws, the search schedule
    static constexpr int TEXT_FONT_SIZE = 24;  // the font the screen is painted with
    // While searching, the search goes out again every this many ticks (5 s);
    // the first FAST_SEARCHES repeats after a search was started come every
    // FAST_SEARCH_TICKS (1 s), as a search or its offer may have been lost.
    static constexpr int SEARCH_REPEAT_TICKS = 50;
    static constexpr int FAST_SEARCH_TICKS = 10;
    static constexpr int FAST_SEARCHES = 10;

    myForm();
    ~myForm() override;

    bool createSkin();
    using bScreen::clear;  // emptying the screen stays callable beside the state reset
    void clear(int state);
    void refresh();
    void onMessage(const Osp::Base::String& line);

    bool createEvent() override;
    bool createdEvent() override;
    void closeEvent() override;
    void paintEvent(bPainter& painter) override;
    int timerEvent(Osp::Base::Runtime::Timer& timer) override;
    void keyEvent(int kind, Osp::Ui::KeyCode key) override;
    void touchEvent(int kind, const Osp::Ui::TouchEventInfo& info, int x, int y) override;
    void controlCommand(int id) override;
    void onCallback(const Osp::Base::String& name, bCaller* caller, void* data) override;

    c4Client m_client;
    bNetPort m_cmdPort;
    bFont m_textFont;
    int m_firstIndex;
    int m_currentTrack;
    int m_searchDelay;
    bScreenText* m_textApp;
    bScreenText* m_textTitle;
    bScreenText* m_textPos;
    bScreenButton* m_btnHome;
    bScreenButton* m_btnPlay;
    bScreenButton* m_btnPrev;
    bScreenButton* m_btnNext;
    bScreenButton* m_btnShuffle;
    bScreenButton* m_btnRepeat;
    bScreenSlider* m_sliderPos;
    bScreenSlider* m_sliderVolume;
    bScreenList* m_playlist;
    bSemaphore m_semaphore;
    bool m_started;
    int m_shownState;  // the connection state text last shown (SHOW_SEARCHING to SHOW_DENIED)
    // "media.get_complete nolist" and "media.get_shortlist 14", at most once a second each.
    RequestPacer m_completePacer;
    RequestPacer m_shortlistPacer;
    bool m_serviceGone;  // the command port found the service unreachable
    // The first track number a swipe on the playlist asked the service for;
    // 0 when no such answer is awaited.
    int m_scrollFirst = 0;

private:
    bool m_skinUsable = false;  // the skin was read and gave at least one object
    int m_fastSearchesLeft = 0;
    SessionRepair m_repair;  // what the open session misses after lost datagrams
    // Asks for whatever the session misses (SessionRepair), outside any semaphore bracket.
    void repairSession();
    void search();
    // A swipe crossed rows: asks for the window that many rows on.
    void scrollPlaylist(int rows);
    void logConnection(const Osp::Base::String& what);
    // Search schedule step of one tick.
    void searchTick();
    // True when the request went out now.
    bool sendPaced(RequestPacer& pacer, const char* request, bool trigger);
    void askComplete(bool trigger);
    // Ends a session whose service is gone, outside any semaphore bracket.
    void checkService();
    // The user's service host (launcher option, else the setting) and the
    // last one that confirmed, for the client's unicast searches.
    void loadServiceHosts();
    // The pairing code (or a key warning) in the title while not connected.
    void showPairing();
    Osp::Base::String m_shownPairing;
    Osp::Base::String m_loggedPairing;  // said once in the log, not at every retry
    // Commands are single-byte text from the start: written as bytes, as they go out.
    void send(const char* message);
    static constexpr int MESSAGE_ROOM = 256;                    // characters of a formatted command
    void sendFormatted(MediaWords::WordId word, double value);  // "word 12.34"
    // "word argument" (the word alone for an empty argument).
    static std::string said(MediaWords::WordId word, const char* argument);
    static std::string said(MediaWords::WordId word, int argument)
    {
        return said(word, std::to_string(argument).c_str());
    }

    // One received line split at its first blank: the report word before it,
    // the argument after it (empty without a blank).
    struct Report {
        const Osp::Base::String& line;
        int blank;  // index of the first blank, -1 without one
        bool hasArg;
        std::u16string_view arg;                   // a view into line: each report cuts only the parts it uses
        bool isWord(std::string_view name) const;  // the line's word is this ASCII word
    };
    void onConnectReport(const Report& report);
    void onAppReport(const Report& report);
    void onTitleReport(const Report& report);
    void onSpeedReport(const Report& report);
    void onShuffleReport(const Report& report);
    void onRepeatReport(const Report& report);
    void onPositionReport(const Report& report);
    void onTrackReport(const Report& report);
    void onVolumeReport(const Report& report);
    void onShortlistReport(const Report& report);
    void onCloseReport(const Report& report);
};
