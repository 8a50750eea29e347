#pragma once
// What an open session is missing after lost datagrams, and what to ask the
// service for it. Every message of the media protocol is sent once, so on a
// lossy link a lost "media.init", "media.app" or "media.title" would leave the
// remote wrong for good, and a service that vanished would never be noticed.
// The form reports what it sends and hears; due() says what to send now. No
// request here is answered with one that asks again: the probe is the
// playlist window, whose answer asks for nothing.

class SessionRepair {
public:
    // What due() asks for, as bits.
    enum Need {
        NEED_NOTHING = 0,
        NEED_INIT = 1,        // "media.init" again: no "media.app" yet
        NEED_COMPLETE = 2,    // "media.get_complete nolist": the title or the player is missing or stale
        NEED_PROBE = 4,       // "media.get_shortlist 14": silent for long, is the service still there?
        NEED_LOST = 8,        // the probes went unanswered: the session is gone
        NEED_KEEPALIVE = 16,  // nothing sent for long: a word, so the service goes on pushing
    };
    static constexpr long long INIT_RETRY_MS = 1000;  // between "media.init"s while no "media.app" came
    static constexpr int INIT_RETRIES = 3;
    // Later repairs of a missing player or title: the first after this, each
    // next after twice as long, up to RETRY_MAX_MS. They go out only while
    // reports show that the service answers.
    static constexpr long long RETRY_MS = 1000;
    static constexpr long long RETRY_MAX_MS = 2000;
    static constexpr long long TITLE_PAIR_MS = 500;  // a title and a track number this close belong together
    static constexpr long long SILENCE_MS = 10000;   // nothing heard this long: probe
    static constexpr long long PROBE_RETRY_MS = 1000;
    static constexpr long long PROBE_WAIT_MS = 3000;  // no answer this long after the first probe: lost
    // The service pushes reports only to a phone it heard from lately (a
    // forger's session must not go on being pushed to): a user who only
    // watches still speaks this often.
    static constexpr long long KEEPALIVE_MS = 10000;

    // A session opened (the first "media.init" went out) at now.
    void opened(long long now);
    // No session any more.
    void closed() { m_open = false; }
    // The shown player state was reset: player and title unknown again.
    void forget();

    // Anything from the session's service.
    void heard(long long now);
    // Anything sent to it.
    void sent(long long now) { m_lastSent = now; }
    void appReported() { m_appKnown = true; }
    void titleReported(long long now);
    // A track number from "media.track" or from a position report.
    void trackReported(int track, long long now);
    // "media.get_complete nolist" went out (for any reason) at now.
    void completeAsked(long long now);

    // What to send now; each need counts as sent.
    int due(long long now);

private:
    bool m_open = false;
    int m_initsLeft = 0;
    long long m_lastInit = 0;
    bool m_appKnown = false;
    bool m_titleKnown = false;
    long long m_lastHeard = 0;
    long long m_lastSent = 0;
    bool m_heardSinceAsked = false;
    long long m_lastComplete = -1;
    long long m_retryWait = RETRY_MS;
    int m_track = 0;          // the latest reported track number, 0 unknown
    long long m_trackAt = 0;  // when it changed
    int m_titleTrack = 0;     // the track the shown title belongs to
    long long m_titleAt = -1;
    int m_repairedTrack = 0;  // the full state was asked for this track
    long long m_trackRepairAt = 0;
    long long m_trackRepairWait = RETRY_MS;
    long long m_lastProbe = -1;
    long long m_firstProbe = -1;
};
