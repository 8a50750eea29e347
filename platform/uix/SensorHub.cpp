/*
 * Passes sensor samples from their source to the attached managers, and keeps the newest one of
 * each type. Samples enter through inject(), called directly or by timers set from a script file;
 * it stamps and stores the sample, then deliver() hands it to each live manager's registrations
 * for that type. Managers are held as plain pointers, so one must detach before it is destroyed.
 * The script starts with the first attach() after construction or a reset().
 */
#include "platform/uix/internal/SensorHub.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/device/Clock.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/uix/SensorManager.h"

namespace Osp { namespace Uix {

namespace {
constexpr long DEFAULT_MIN_MS = 10;
constexpr long DEFAULT_MAX_MS = 1000;
constexpr size_t MAX_SCRIPT_BYTES = 4 * 1024 * 1024;

// Guards the indexing of m_types, since a SensorType may arrive as a cast integer.
bool validType(SensorType type) { return type >= 0 && type < SENSOR_TYPE_COUNT; }
}  // namespace

SensorHub& SensorHub::instance()
{
    static SensorHub hub;
    return hub;
}

SensorHub::SensorHub() { reset(); }

// Attached managers stay attached; settings, stored samples and the script state go back to their
// defaults.
void SensorHub::reset()
{
    for (TypeInfo& t : m_types) t = TypeInfo{true, DEFAULT_MIN_MS, DEFAULT_MAX_MS, false, SensorData()};
    m_constructFails = false;
    m_scriptStarted = false;
    // Script timers already queued still fire, but they carry the old generation and so inject
    // nothing.
    ++m_generation;
}

void SensorHub::setAvailable(SensorType type, bool available)
{
    if (validType(type)) m_types[type].available = available;
}

bool SensorHub::isAvailable(SensorType type) const { return validType(type) && m_types[type].available; }

void SensorHub::setIntervalRange(SensorType type, long minMs, long maxMs)
{
    if (!validType(type)) return;
    m_types[type].minMs = minMs;
    m_types[type].maxMs = maxMs;
}

long SensorHub::minInterval(SensorType type) const { return validType(type) ? m_types[type].minMs : -1; }
long SensorHub::maxInterval(SensorType type) const { return validType(type) ? m_types[type].maxMs : -1; }

bool SensorHub::inject(SensorType type, const std::vector<float>& values)
{
    if (!isAvailable(type)) return false;
    // Time stamps count from the clock's start; fits the 32 bits listeners may keep.
    long stamp = static_cast<long>(Device::clock().nowMs() & 0x7fffffffLL);
    SensorData sample(type, stamp, values.data(), static_cast<int>(values.size()));
    // Stored before delivery, so a listener that asks for the newest sample gets this one.
    m_types[type].sample = sample;
    m_types[type].hasSample = true;
    deliver(sample);
    return true;
}

bool SensorHub::newest(SensorType type, SensorData& out) const
{
    // Still answers for a type made unavailable later, because setAvailable() keeps the stored
    // sample.
    if (!validType(type) || !m_types[type].hasSample) return false;
    out = m_types[type].sample;
    return true;
}

void SensorHub::attach(SensorManager* manager)
{
    // Attaching twice keeps one entry, so samples are not handed out twice.
    if (!alive(manager)) m_managers.push_back(manager);
    if (!m_scriptStarted) startScript();
}

void SensorHub::detach(SensorManager* manager)
{
    m_managers.erase(std::remove(m_managers.begin(), m_managers.end(), manager), m_managers.end());
}

// Compares addresses without dereferencing, so it may be asked about a manager that is already
// deleted.
bool SensorHub::alive(const SensorManager* manager) const
{
    return std::find(m_managers.begin(), m_managers.end(), manager) != m_managers.end();
}

void SensorHub::deliver(const SensorData& sample)
{
    // A listener may unregister, or delete its manager, while samples are handed out.
    std::vector<SensorManager*> managers = m_managers;
    for (SensorManager* m : managers) {
        if (!alive(m)) continue;
        for (int id : m->RegistrationsFor(sample.GetSensorType())) {
            // The previous listener call may have deleted this manager, so it is checked again
            // before each use.
            if (!alive(m)) break;
            m->Deliver(id, sample);
        }
    }
}

// Each line holds a time in ms, a type number and at least one value, with # starting a comment:
// "500 0 0.1 0.2" gives type 0 with two values at 500. Lines that do not fit are skipped and the
// rest still count.
std::vector<SensorHub::ScriptSample> SensorHub::parseScript(const char* text)
{
    std::vector<ScriptSample> out;
    if (!text) return out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string word;
        std::vector<std::string> words;
        while (fields >> word) words.push_back(word);
        if (words.size() < 3) continue;

        char* end = nullptr;
        errno = 0;
        long long ms = std::strtoll(words[0].c_str(), &end, 10);
        // errno catches a time too large for long long. The type needs no such check, as an
        // overflowing number is clamped to a limit that the range test rejects.
        if (errno || *end || ms < 0) continue;
        long type = std::strtol(words[1].c_str(), &end, 10);
        if (*end || type < 0 || type >= SENSOR_TYPE_COUNT) continue;

        ScriptSample s{ms, static_cast<SensorType>(type), {}};
        bool ok = true;
        // Values past SENSOR_MAX_AXES are ignored unread, while a bad one before that drops the
        // whole line.
        for (size_t i = 2; i < words.size() && s.values.size() < SENSOR_MAX_AXES; ++i) {
            float v = std::strtof(words[i].c_str(), &end);
            if (*end || !std::isfinite(v)) {
                ok = false;
                break;
            }
            s.values.push_back(v);
        }
        if (ok) out.push_back(std::move(s));
    }
    return out;
}

void SensorHub::startScript()
{
    // Set before the file is tried, so a missing path or unreadable file is not tried again on
    // each attach.
    m_scriptStarted = true;
    const std::string& path = Device::profile().sensorScriptPath;
    if (path.empty()) return;
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::string text;
    text.resize(MAX_SCRIPT_BYTES);
    file.read(text.data(), static_cast<std::streamsize>(MAX_SCRIPT_BYTES));
    // Trims the buffer to the bytes actually read.
    text.resize(static_cast<size_t>(file.gcount()));

    unsigned generation = m_generation;
    for (ScriptSample& s : parseScript(text.c_str())) {
        // The sample is captured by copy because the parsed list is gone by the time the timer
        // fires.
        Device::EventLoop::instance().addTimer(s.ms, [this, generation, s]() {
            if (generation == m_generation) inject(s.type, s.values);
        });
    }
}

}}  // namespace Osp::Uix
