// The media protocol side of the remote: session events from the discovery
// client, received lines from the command port, and what each report shows.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <string>
#include <string_view>

#include "app/bApp.h"
#include "net/bEventNames.h"
#include "platform/base/Number.h"
#include "remote/myForm.h"

#include "remote/RemotePairing.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"

using Osp::Base::Double;
using Osp::Base::E_SUCCESS;
using Osp::Base::Integer;
using Osp::Base::String;

namespace {

String text(std::u16string_view part) { return String(std::u16string(part)); }

// A text that is not a number counts as 0 for the on/off states and sliders.
double numberOrZero(std::u16string_view part)
{
    double v = 0;
    if (Double::Parse(text(part), v) != E_SUCCESS) return 0;
    return v;
}

// Shuffle and repeat are whole numbers: "1.5" is no number there, so it is 0.
int integerOrZero(std::u16string_view part)
{
    int v = 0;
    if (Integer::Parse(text(part), v) != E_SUCCESS) return 0;
    return v;
}

// A percentage from the wire as a slider value (percent / 100). Values beyond
// what a float holds are pinned to its limits: the conversion is otherwise undefined.
float sliderValue(std::u16string_view percent)
{
    const double v = numberOrZero(percent) / 100.0;
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

int indexOf(const String& text, char16_t ch, int start)
{
    int index = -1;
    if (start > text.GetLength()) return -1;
    text.IndexOf(ch, start, index);
    return index;
}

// The track number a position text carries as "[<track>/<count>]" (the
// service's form), or 0 when it carries none.
int trackOfPosition(std::u16string_view display)
{
    const size_t open = display.find(u'[');
    const size_t slash = open == std::u16string_view::npos ? open : display.find(u'/', open + 1);
    int track = 0;
    if (slash == std::u16string_view::npos || slash == open + 1 ||
        Integer::Parse(text(display.substr(open + 1, slash - open - 1)), track) != E_SUCCESS)
        return 0;
    return track;
}

}  // namespace

void myForm::onCallback(const String& name, bCaller* caller, void* data)
{
    if (bEventNames::is(name, bEventNames::peerOpen())) {
        m_semaphore.lock();
        c4Client* client = static_cast<c4Client*>(caller);
        m_cmdPort.setCallback(this);
        // Unconnected: the service may answer from any of its ports, to any
        // of the phone's addresses. A closed port on the service's side (the
        // service gone) still comes back as a failed send or receive.
        // Beside a service on this PC its command port is the service's: any free one here.
        m_cmdPort.open(client->m_serverIP, true, true, client->m_serverPort,
                       client->besideService() ? 0 : client->m_serverPort);
        // A keyed session seals every command and reads only sealed reports.
        m_cmdPort.setChannel(client->keyed() ? &client->m_channel : nullptr);
        RemotePairing::pin(*client);
        m_completePacer.reset();
        m_shortlistPacer.reset();
        send(said(MediaWords::INIT, client->m_serverIP.ToLatin1().c_str()).c_str());
        m_repair.opened(bApp::tickCount(0));
        m_fastSearchesLeft = 0;
        {
            String what("session open with ");
            what.Append(client->m_serverIP);
            what.Append(u':');
            what.Append(client->m_serverPort);
            logConnection(what);
        }
        // Remembered, so that the next start also asks this host directly.
        const String host = client->offerHost().ToString();
        if (app && !client->offerHost().IsAny() && app->regGetS(String("last-service-host"), String()) != host)
            app->regSetS(String("last-service-host"), host);
        m_semaphore.unlock();
        bScreen::invalidate();
    } else if (bEventNames::is(name, bEventNames::peerWait())) {
        // Searching goes on: the next open request may be let in.
        m_semaphore.lock();
        if (!m_client.connected()) clear(SHOW_WAITING);
        m_semaphore.unlock();
    } else if (bEventNames::is(name, bEventNames::peerDenied())) {
        // Asking again would only be refused: nothing more until the user taps rerIVOV.
        m_semaphore.lock();
        if (!m_client.connected()) {
            m_client.close();
            m_searchDelay = -1;
            m_fastSearchesLeft = 0;
            clear(SHOW_DENIED);
        }
        m_semaphore.unlock();
    } else if (bEventNames::is(name, bEventNames::peerClose())) {
        m_semaphore.lock();
        m_searchDelay = -1;
        m_fastSearchesLeft = 0;
        m_repair.closed();
        m_cmdPort.close();
        m_cmdPort.setChannel(nullptr);
        clear(SHOW_CLOSED_BY_SERVICE);
        m_semaphore.unlock();
    } else if (bEventNames::is(name, bEventNames::socketReceive())) {
        m_semaphore.lock();
        bNetPort* port = static_cast<bNetPort*>(caller);
        if (!port->readStrings() && port == &m_cmdPort && port->unreachable()) m_serviceGone = true;
        m_semaphore.unlock();
        checkService();
    } else if (bEventNames::is(name, bEventNames::socketString())) {
        // Only the host this session was opened with may drive the display,
        // from whichever of its ports; datagrams from any other host on the
        // LAN are dropped unseen.
        if (caller != static_cast<bCaller*>(&m_cmdPort) || !m_cmdPort.m_target) return;
        const Osp::Net::Ip4Address& sender = m_cmdPort.peerAddress();
        if (sender.IsAny() || sender != m_cmdPort.m_target->GetAddress()) return;
        m_repair.heard(bApp::tickCount(0));
        if (data) onMessage(*static_cast<const String*>(data));
    }
}

bool myForm::Report::isWord(std::string_view name) const
{
    const int wordLength = hasArg ? blank : line.GetLength();
    if (wordLength != static_cast<int>(name.size())) return false;
    const char16_t* at = line.GetPointer();
    for (size_t i = 0; i < name.size(); ++i)
        if (at[i] != static_cast<unsigned char>(name[i])) return false;
    return true;
}

void myForm::onMessage(const String& line)
{
    // Report word (protocol/MediaWords.h) -> what it shows or asks for. The
    // words are compared in place on the line, so no word string is built per
    // report.
    struct Entry {
        MediaWords::WordId word;
        void (myForm::*handler)(const Report&);
    };
    static constexpr Entry HANDLERS[] = {
        {MediaWords::CONNECT, &myForm::onConnectReport}, {MediaWords::APP, &myForm::onAppReport},
        {MediaWords::TITLE, &myForm::onTitleReport},     {MediaWords::SPEED, &myForm::onSpeedReport},
        {MediaWords::SHUFFLE, &myForm::onShuffleReport}, {MediaWords::REPEAT, &myForm::onRepeatReport},
        {MediaWords::POS, &myForm::onPositionReport},    {MediaWords::TRACK, &myForm::onTrackReport},
        {MediaWords::VOLUME, &myForm::onVolumeReport},   {MediaWords::SHORTLIST, &myForm::onShortlistReport},
        {MediaWords::CLOSE, &myForm::onCloseReport},
    };
    // Every report word has its handler here.
    static_assert([] {
        for (const MediaWords::Word& w : MediaWords::WORDS) {
            bool handled = !MediaWords::isReport(w);
            for (const Entry& e : HANDLERS) handled = handled || e.word == w.id;
            if (!handled) return false;
        }
        return true;
    }());

    const int blank = indexOf(line, u' ', 0);
    const bool hasArg = blank >= 0;
    const std::u16string_view whole(line.GetPointer(), static_cast<size_t>(line.GetLength()));
    const Report report{line, blank, hasArg,
                        hasArg ? whole.substr(static_cast<size_t>(blank) + 1) : whole.substr(0, 0)};
    for (const Entry& entry : HANDLERS) {
        if (report.isWord(MediaWords::text(entry.word))) {
            (this->*entry.handler)(report);
            break;
        }
    }
    // Each object marks its own change: a report that changes nothing on the
    // screen asks for no redraw, and one that does repaints only that object.
}

void myForm::onConnectReport(const Report&) { send(said(MediaWords::INIT, "").c_str()); }

void myForm::onAppReport(const Report& report)
{
    if (m_textApp) m_textApp->setText(text(report.arg), bScreenText::KIND_PLAIN);
    m_repair.appReported();
    askComplete(true);
    if (m_btnHome) m_btnHome->setON(true);
}

void myForm::onTitleReport(const Report& report)
{
    if (m_textTitle) m_textTitle->setText(text(report.arg), bScreenText::KIND_TITLE);
    m_repair.titleReported(bApp::tickCount(0));
}

void myForm::onSpeedReport(const Report& report)
{
    if (report.hasArg && m_btnPlay) m_btnPlay->setON(numberOrZero(report.arg) > 0);
}

void myForm::onShuffleReport(const Report& report)
{
    if (report.hasArg && m_btnShuffle) m_btnShuffle->setON(integerOrZero(report.arg) > 0);
}

void myForm::onRepeatReport(const Report& report)
{
    if (report.hasArg && m_btnRepeat) m_btnRepeat->setON(integerOrZero(report.arg) > 0);
}

void myForm::onPositionReport(const Report& report)
{
    if (!report.hasArg) return;
    // One cut at the second blank: the percentage before it, the display text
    // from it on (the blank included).
    const size_t second = report.arg.find(u' ');
    const std::u16string_view percent = report.arg.substr(0, second);
    if (m_textPos)
        m_textPos->setText(second == std::u16string_view::npos ? String() : text(report.arg.substr(second)),
                           bScreenText::KIND_THREE_PARTS);
    if (m_sliderPos) m_sliderPos->setValue(sliderValue(percent));
    const int track = second == std::u16string_view::npos ? 0 : trackOfPosition(report.arg.substr(second));
    if (track > 0) m_repair.trackReported(track, bApp::tickCount(0));
}

void myForm::onTrackReport(const Report& report)
{
    int track = 0;
    if (report.hasArg && Integer::Parse(text(report.arg), track) == E_SUCCESS) {
        m_currentTrack = track;
        m_repair.trackReported(track, bApp::tickCount(0));
    }
    sendPaced(m_shortlistPacer, said(MediaWords::GET_SHORTLIST, MediaWords::SHORTLIST_ROWS).c_str(), true);
}

void myForm::onVolumeReport(const Report& report)
{
    if (report.hasArg && m_sliderVolume) m_sliderVolume->setValue(sliderValue(report.arg));
}

void myForm::onShortlistReport(const Report& report)
{
    const String& line = report.line;
    const int blank = report.blank;
    const int second = report.hasArg ? indexOf(line, u' ', blank + 1) : -1;
    // Without a second blank the first number and the items cannot be told
    // apart, so such a line is ignored.
    if (second < 0) return;
    int first = 0;
    if (Integer::Parse(line.Mid(blank + 1, second - blank - 1), first) == E_SUCCESS) m_firstIndex = first;
    m_scrollFirst = 0;  // a swipe goes on from the window shown
    if (!m_playlist) return;
    m_playlist->clear();
    const String items = line.Mid(second + 1);
    int start = 0;
    while (!items.IsEmpty() && start <= items.GetLength()) {
        int tab = indexOf(items, u'\t', start);
        int end = tab >= 0 ? tab : items.GetLength();
        m_playlist->addItem(items.Mid(start, end - start));
        if (tab < 0) break;
        start = tab + 1;
    }
    // Both numbers come from the wire: their difference may not fit
    // an int, and such a row cannot be on the list anyway.
    const long long row = static_cast<long long>(m_currentTrack) - m_firstIndex;
    m_playlist->setCurrent(row >= INT_MIN && row <= INT_MAX ? static_cast<int>(row) : -1);
}

void myForm::onCloseReport(const Report&)
{
    if (m_btnHome && m_btnHome->isOn()) clear(SHOW_CLOSED_BY_SERVICE);
    else clear(SHOW_UNCHANGED);
}
