#include "remote/myForm.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>

#include "app/bApp.h"
#include "graphics/bPainter.h"
#include "platform/io/File.h"
#include "platform/net/Ip4Address.h"
#include "protocol/MediaWords.h"
#include "remote/DeviceIdentity.h"
#include "remote/RemotePairing.h"
#include "remote/ScreenDump.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSkin.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"

using Osp::Base::String;

namespace {

const char* const SERVICE_NAME = "media";
const char* const SETTING_SERVICE_HOST = "service-host";
const char* const SETTING_LAST_HOST = "last-service-host";

// The command port's number until the session names the real one (open
// always replaces it).
constexpr int UNOPENED_PORT = 1001;
constexpr int QUIT_BOX_MS = 2000;      // the quit question closes as "no" after this
constexpr int WIFI_BOX_MS = 20000;     // the Wi-Fi question likewise
constexpr int FIRST_SEARCH_TICKS = 5;  // ticks after the first before the first search

}  // namespace

myForm::myForm()
    : bWidget(0, String()), m_cmdPort(UNOPENED_PORT), m_textFont(TEXT_FONT_SIZE, false, false), m_firstIndex(0),
      m_currentTrack(0), m_searchDelay(0), m_textApp(nullptr), m_textTitle(nullptr), m_textPos(nullptr),
      m_btnHome(nullptr), m_btnPlay(nullptr), m_btnPrev(nullptr), m_btnNext(nullptr), m_btnShuffle(nullptr),
      m_btnRepeat(nullptr), m_sliderPos(nullptr), m_sliderVolume(nullptr), m_playlist(nullptr), m_semaphore(String()),
      m_started(false), m_shownState(0), m_serviceGone(false)
{}

myForm::~myForm() = default;

bool myForm::createEvent()
{
    createSkin();
    setTimer(TICK_MS);
    return true;
}

// Without a skin the remote would be a black screen that takes no taps: the
// application does not start, and createSkin has said which file is wrong.
bool myForm::createdEvent() { return m_skinUsable; }

bool myForm::createSkin()
{
    m_semaphore.lock();
    {
        bScreenSkin skin;
        for (const RemoteSkin::Name& n : RemoteSkin::NAMES) skin.addID(String(n.name), n.id);
        const bool read = skin.load(*this, String(RemoteSkin::PATH));
        m_skinUsable = read && count() > 0;
        if (!m_skinUsable) {
            const std::string real = Osp::Io::File::GetHostPath(String(RemoteSkin::PATH));
            std::fprintf(stderr, "zimcontrol: the skin '%s' %s\n", real.c_str(),
                         read ? "holds no screen objects (empty, or not a skin)" : "is missing or cannot be read");
        }
    }
    m_textApp = dynamic_cast<bScreenText*>(getObj(ID_TEXT_APP));
    m_textTitle = dynamic_cast<bScreenText*>(getObj(ID_TEXT_TITLE));
    m_textPos = dynamic_cast<bScreenText*>(getObj(ID_TEXT_POS));
    m_btnHome = getButton(ID_HOME);
    m_btnPlay = getButton(ID_PLAY);
    m_btnPrev = getButton(ID_PREV);
    m_btnNext = getButton(ID_NEXT);
    m_btnShuffle = getButton(ID_SHUFFLE);
    m_btnRepeat = getButton(ID_REPEAT);
    m_sliderPos = dynamic_cast<bScreenSlider*>(getObj(ID_POS));
    m_sliderVolume = dynamic_cast<bScreenSlider*>(getObj(ID_VOLUME));
    m_playlist = dynamic_cast<bScreenList*>(getObj(ID_PLAYLIST));
    clear(SHOW_SEARCHING);
    m_semaphore.unlock();
    refresh();
    return true;
}

void myForm::logConnection(const String& what)
{
    // The device tick lines this up with the datagram log (--log-datagrams).
    if (!app) return;
    String line("connection: ");
    line.Append(what);
    line.Append(" (tick ");
    line.Append(bApp::tickCount(0));
    line.Append(u')');
    app->log(line);
}

void myForm::search()
{
    logConnection(String("search sent"));
    m_client.search(String(SERVICE_NAME));
}

void myForm::clear(int state)
{
    if (m_textApp) m_textApp->setText(Osp::App::Application::GetAppName(), bScreenText::KIND_PLAIN);
    // The title for each connection state, indexed by SHOW_SEARCHING and on.
    static const char* const titles[] = {
        "connecting WiFi\nsearching rerIVOV and player",
        "closed by user\npress rerIVOV button to reconnect",
        "closed by rerIVOV service\npress rerIVOV button to reconnect",
        "waiting for approval on the PC",
        "not allowed on this PC",
    };
    static_assert(SHOW_SEARCHING == 0 && SHOW_DENIED == 4);
    if (state >= SHOW_SEARCHING && state <= SHOW_DENIED) {
        if (m_textTitle) m_textTitle->setText(String(titles[state]), bScreenText::KIND_PLAIN);
        if (state != m_shownState && state == SHOW_WAITING) logConnection(String("waiting for the owner's approval"));
        if (state != m_shownState && state == SHOW_DENIED) logConnection(String("denied by the owner"));
        m_shownState = state;
    }
    // A title just reset shows the pairing code again at once, if there is one.
    m_shownPairing.Clear();
    showPairing();
    if (state == SHOW_CLOSED_BY_USER) logConnection(String("closed by user"));
    if (state == SHOW_CLOSED_BY_SERVICE) logConnection(String("closed by rerIVOV service"));
    if (m_textPos) {
        // The product's web address is configuration, kept in the string resources.
        String text("see also: ");
        if (app) text.Append(*app->getStr(String("WEB_ADDRESS")));
        m_textPos->setText(text, bScreenText::KIND_PLAIN);
    }
    // The shown player state is reset as a whole: a closed session must not
    // keep a pause look or lit shuffle and repeat.
    for (bScreenButton* b : {m_btnHome, m_btnPlay, m_btnShuffle, m_btnRepeat})
        if (b) b->setON(false);
    if (m_sliderPos) m_sliderPos->setValue(0);
    if (m_sliderVolume) m_sliderVolume->setValue(0);
    if (m_playlist) m_playlist->clear();
    m_firstIndex = 0;
    m_scrollFirst = 0;
    m_currentTrack = 0;
    m_repair.forget();
    bScreen::invalidate();
}

void myForm::refresh()
{
    int id = touchHold();
    if (update()) bWidget::invalidate();
    if (id > 0) controlCommand(id);
}

void myForm::touchEvent(int kind, const Osp::Ui::TouchEventInfo&, int x, int y)
{
    int id = touch(x, y, kind);
    if (id > 0) controlCommand(id);
    if (m_playlist)
        if (const int rows = m_playlist->takeScroll()) scrollPlaylist(rows);
    refresh();
}

void myForm::scrollPlaylist(int rows)
{
    // Before the first window arrives there is nothing to scroll.
    if (m_firstIndex < 1 || !m_client.connected() || !m_cmdPort.opened()) return;
    const long long base = m_scrollFirst > 0 ? m_scrollFirst : m_firstIndex;
    const int first = static_cast<int>(std::clamp<long long>(base + rows, 1, INT_MAX));
    if (first == base) return;
    m_scrollFirst = first;
    char message[MESSAGE_ROOM];
    std::snprintf(message, sizeof message, "media.get_shortlist 14 %d", first);
    send(message);
    checkService();
}

void myForm::keyEvent(int kind, Osp::Ui::KeyCode key)
{
    static const struct {
        Osp::Ui::KeyCode key;
        MediaWords::WordId word;
        const char* argument;
    } keys[] = {
        {Osp::Ui::KEY_SIDE_UP, MediaWords::ADD_VOLUME, "5"},
        {Osp::Ui::KEY_SIDE_DOWN, MediaWords::ADD_VOLUME, "-5"},
        {Osp::Ui::KEY_CAMERA, MediaWords::PLAY, ""},
    };
    if (kind != KEY_PRESS) return;
    for (const auto& k : keys)
        if (k.key == key) send(said(k.word, k.argument).c_str());
    checkService();
}

void myForm::send(const char* message)
{
    m_repair.sent(bApp::tickCount(0));
    if (!m_cmdPort.write(message, true) && m_cmdPort.unreachable()) m_serviceGone = true;
}

void myForm::checkService()
{
    if (!m_serviceGone) return;
    m_serviceGone = false;
    // The client reports it like the service's own "close;": "peer_close".
    if (m_cmdPort.opened()) m_client.sessionLost();
}

bool myForm::sendPaced(RequestPacer& pacer, const char* request, bool trigger)
{
    const long long now = bApp::tickCount(0);
    if (!(trigger ? pacer.trigger(now) : pacer.due(now))) return false;
    send(request);
    return true;
}

void myForm::askComplete(bool trigger)
{
    if (sendPaced(m_completePacer, said(MediaWords::GET_COMPLETE, "nolist").c_str(), trigger))
        m_repair.completeAsked(bApp::tickCount(0));
}

void myForm::repairSession()
{
    if (!m_client.connected() || !m_cmdPort.opened()) return;
    const int need = m_repair.due(bApp::tickCount(0));
    if (need & SessionRepair::NEED_INIT) send(said(MediaWords::INIT, m_client.m_serverIP.ToLatin1().c_str()).c_str());
    if (need & SessionRepair::NEED_COMPLETE) askComplete(true);
    // The playlist window: its answer asks for nothing, so no faithful
    // service can turn the probe into a request loop.
    if (need & SessionRepair::NEED_PROBE)
        sendPaced(m_shortlistPacer, said(MediaWords::GET_SHORTLIST, MediaWords::SHORTLIST_ROWS).c_str(), true);
    if (need & SessionRepair::NEED_KEEPALIVE) send(said(MediaWords::GET_SHORTLIST, MediaWords::SHORTLIST_ROWS).c_str());
    if (need & SessionRepair::NEED_LOST) {
        logConnection(String("service silent"));
        m_client.sessionLost();  // "peer_close", as when the service ends the session
    }
}

std::string myForm::said(MediaWords::WordId word, const char* argument)
{
    std::string text(MediaWords::text(word));
    if (*argument) text += std::string(" ") + argument;
    return text;
}

void myForm::sendFormatted(MediaWords::WordId word, double value)
{
    char message[MESSAGE_ROOM];
    std::snprintf(message, sizeof message, "%s %.2f", std::string(MediaWords::text(word)).c_str(), value);
    send(message);
}

void myForm::controlCommand(int id)
{
    switch (id) {
    case ID_QUIT:
        if (app && app->msgBox(String("zimControl"), *app->getStr(String("Q_QUIT")), String(BOX_STYLE_YESNO),
                               QUIT_BOX_MS) == BOX_YES)
            app->quit();
        break;
    case ID_HOME:
        if (m_client.connected()) {
            clear(SHOW_CLOSED_BY_USER);
            m_client.close();
        } else {
            // Told to wait or refused: the user asks again, and the screen says so.
            if (m_shownState == SHOW_WAITING || m_shownState == SHOW_DENIED) clear(SHOW_SEARCHING);
            search();
            // Searching again until a session opens, as after the start.
            m_searchDelay = FAST_SEARCH_TICKS - 1;
            m_fastSearchesLeft = FAST_SEARCHES;
        }
        break;
    case ID_POS:
        if (m_sliderPos) sendFormatted(MediaWords::SET_POS, m_sliderPos->value() * 100.0f);
        break;
    case ID_VOLUME:
        if (m_sliderVolume) sendFormatted(MediaWords::SET_VOLUME, m_sliderVolume->value() * 100.0f);
        break;
    case ID_PLAYLIST:
        if (m_playlist) {
            // m_firstIndex comes from the wire; the sum must not overflow an int.
            const long long track = static_cast<long long>(m_playlist->current()) + m_firstIndex;
            send(said(MediaWords::SET_TRACK, std::to_string(track).c_str()).c_str());
        }
        break;
    default:
        for (const RemoteSkin::ButtonCommand& c : RemoteSkin::BUTTON_COMMANDS) {
            if (c.id != id) continue;
            send(said(c.word, c.argument).c_str());
        }
        break;
    }
    checkService();
}

void myForm::showPairing()
{
    // While searching or waiting for the PC's owner, the title shows the code to compare.
    const bool asking = m_shownState == SHOW_SEARCHING || m_shownState == SHOW_WAITING;
    const String pairing = m_client.connected() || !asking ? String() : RemotePairing::titleText(m_client);
    if (pairing == m_shownPairing) return;
    m_shownPairing = pairing;
    if (pairing.IsEmpty() || !m_textTitle) return;
    String text(m_shownState == SHOW_WAITING ? "waiting for approval on the PC\n" : "");
    text.Append(pairing);
    m_textTitle->setText(text, bScreenText::KIND_PLAIN);
    if (app && pairing != m_loggedPairing) app->log(pairing);
    m_loggedPairing = pairing;
    bScreen::invalidate();
}

void myForm::loadServiceHosts()
{
    // Settings come from a file: anything but a dotted address is ignored.
    auto address = [](const String& text) {
        const String dotted = Osp::Net::Ip4Address(text).ToString();
        return !text.IsEmpty() && dotted == text ? dotted : String();
    };
    String manual = Osp::App::Application::GetServiceHost();
    if (manual.IsEmpty() && app) manual = app->regGetS(String(SETTING_SERVICE_HOST), String());
    const String serviceHost = address(manual);
    m_client.setServiceHost(Osp::Net::Ip4Address(serviceHost));
    if (!manual.IsEmpty() && serviceHost.IsEmpty() && app)
        app->log(String("service-host is not an IPv4 address, ignored: ") + manual);
    if (app) m_client.setLastHost(Osp::Net::Ip4Address(address(app->regGetS(String(SETTING_LAST_HOST), String()))));
}

int myForm::timerEvent(Osp::Base::Runtime::Timer&)
{
    if (!m_started) {
        m_started = true;
        m_client.setCallback(this);
        if (!m_client.wifiON() && app &&
            app->msgBox(String("WiFi"), *app->getStr(String("Q_WIFI")), String(BOX_STYLE_YESNO), WIFI_BOX_MS) ==
                BOX_YES)
            m_client.wifiActivate();
        loadServiceHosts();
        m_client.setMac(DeviceIdentity::macText(app, m_client.deviceMac(), [] {
            std::random_device device;
            return (static_cast<uint64_t>(device()) << 32) ^ device();
        }));
        RemotePairing::setUp(m_client);
        m_client.init(DISCOVERY_PORT);
        m_searchDelay = FIRST_SEARCH_TICKS;
        m_fastSearchesLeft = FAST_SEARCHES;
    }
    refresh();
    // The form's schedule first: a client that gives up its open requests
    // searches by itself, and the form's next search then waits its interval.
    searchTick();
    m_client.tick();
    showPairing();
    askComplete(false);
    sendPaced(m_shortlistPacer, said(MediaWords::GET_SHORTLIST, MediaWords::SHORTLIST_ROWS).c_str(), false);
    checkService();
    repairSession();
    return -1;
}

void myForm::searchTick()
{
    if (m_searchDelay > 0) {
        --m_searchDelay;
        return;
    }
    if (m_searchDelay < 0) return;
    // Searching goes on only while the screen says so; after the user or the
    // service closed the session, the zimhome button searches.
    const bool searching = m_shownState == SHOW_SEARCHING || m_shownState == SHOW_WAITING;
    if (m_client.connected() || (!searching && m_fastSearchesLeft == 0)) {
        m_searchDelay = -1;
        return;
    }
    m_searchDelay = (m_fastSearchesLeft > 0 ? FAST_SEARCH_TICKS : SEARCH_REPEAT_TICKS) - 1;
    if (m_fastSearchesLeft > 0) --m_fastSearchesLeft;
    // An open request is under way: the client itself falls back to searching.
    if (m_client.m_state != c4Client::STATE_OPENING) search();
}

void myForm::paintEvent(bPainter& painter)
{
    painter.setFont(m_textFont);
    painter.setColor(0xFFFFFFFF);
    paint(painter, 0, 0, width(), height(), false);
}

void myForm::closeEvent()
{
    const String dumpPath = Osp::App::Application::GetScreenDumpPath();
    if (!dumpPath.IsEmpty() && !writeScreenDump(*this, dumpPath))
        std::fprintf(stderr, "zimcontrol: could not write the screen dump '%s'\n", dumpPath.ToUtf8().c_str());
    m_client.done();
}
