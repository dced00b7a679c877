/*
 * Pacing for a backup run, from a real clock, a processor meter read from /proc/stat and the
 * process clock, and pure pacing arithmetic. Pacer keeps ten-slot rings of idle and own-use
 * samples, which takeSample() fills and averages. BreakeTime() measures the work done since
 * startBusyStretch(), less the time slept meanwhile, and turns it into a pause scaled by an
 * adapting pace factor. It sleeps through SleepDoEvents(), which pumps events and adds to the
 * slept time, then starts a new stretch. The waits only see the machine turn idle when the pumped
 * events call takeSample().
 */
#include "idlebackup/pacing.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace idlebackup {

namespace {

// Equals the size of Pacer's sample arrays.
constexpr int SampleSlots = 10;
constexpr qint64 BusyThresholdMs = 10;
constexpr qint64 SliceMs = 100;
constexpr qint64 PumpIntervalMs = 500;
// The slept time is clamped to this when a sleep of zero or less returns.
constexpr qint64 SleptMsLimit = 1000000;
constexpr double PaceFactorFloor = -10;

qint64 clockNs(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Idle and total jiffies of all processors from the "cpu" line of /proc/stat.
bool readProcessorTimes(quint64 &idle, quint64 &total)
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readLine();
    if (!line.startsWith("cpu "))
        return false;
    // simplified() merges the double space after "cpu", so field 0 is "cpu" and the counters start
    // at 1.
    const QList<QByteArray> fields = line.simplified().split(' ');
    // user nice system idle iowait irq softirq steal (guest time is inside user)
    constexpr int IdleField = 4;
    constexpr int IoWaitField = 5;
    constexpr int LastCounted = 8;
    // Needs field 8, which means nine fields in all.
    if (fields.size() <= LastCounted)
        return false;
    idle = 0;
    total = 0;
    // Idle counts iowait too, so time spent waiting for the disk is idle. For example, a user 10,
    // idle 80 and iowait 10 line gives idle 90 out of 100.
    for (int field = 1; field <= LastCounted; ++field) {
        const quint64 value = fields[field].toULongLong();
        total += value;
        if (field == IdleField || field == IoWaitField)
            idle += value;
    }
    return true;
}

} // namespace

qint64 SteadyClock::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::sleepMs(qint64 milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ProcStatMeter::ProcStatMeter()
{
    // sysconf returns -1 on failure, which the max turns into one processor.
    m_processorCount = std::max(1, int(::sysconf(_SC_NPROCESSORS_ONLN)));
    // Sets the baseline so the first reading covers the time since construction; if the read
    // fails, the zeros stay.
    readProcessorTimes(m_lastIdle, m_lastTotal);
    m_lastOwnNs = clockNs(CLOCK_PROCESS_CPUTIME_ID);
    m_lastWallNs = clockNs(CLOCK_MONOTONIC);
}

int ProcStatMeter::processorCount()
{
    return m_processorCount;
}

double ProcStatMeter::idleCounterValue()
{
    quint64 idle = 0;
    quint64 total = 0;
    // A failed read or counters that have not moved count as fully idle, and the baseline is kept.
    if (!readProcessorTimes(idle, total) || total <= m_lastTotal)
        return 100.0 * m_processorCount;
    // The min keeps an idle counter that went back from wrapping the unsigned difference. For
    // example, idle up 300 of 400 on 4 processors gives 0.75 × 400 = 300.
    const double share = double(idle - std::min(idle, m_lastIdle)) / double(total - m_lastTotal);
    m_lastIdle = idle;
    m_lastTotal = total;
    return share * 100.0 * m_processorCount;
}

double ProcStatMeter::ownUsePercent()
{
    const qint64 ownNs = clockNs(CLOCK_PROCESS_CPUTIME_ID);
    const qint64 wallNs = clockNs(CLOCK_MONOTONIC);
    const qint64 wallDelta = wallNs - m_lastWallNs;
    if (wallDelta <= 0)
        return 0;
    // In percent of one processor, so two fully busy threads give 200.
    const double use = double(ownNs - m_lastOwnNs) * 100.0 / double(wallDelta);
    m_lastOwnNs = ownNs;
    m_lastWallNs = wallNs;
    return use;
}

double IdleSample(double counterValue, int processorCount)
{
    const double sample = counterValue / double(std::max(1, processorCount));
    if (sample > 100)
        return 100;
    // Written as !(>=) so that NaN counts 0 as negatives do.
    if (!(sample >= 0))
        return 0;
    return sample;
}

double BasePause(double busyMs, int useCpu)
{
    const int share = std::clamp(useCpu, 1, 99);
    // Makes busy/(busy+pause) equal the share: 20 ms at 5 % gives 20/5 × 95 = 380. The clamp keeps
    // the divisor nonzero.
    return busyMs / share * (100 - share);
}

double AdaptPaceFactor(double factor, int useCpu, double use)
{
    if (useCpu > use) {
        // For example, useCpu 20 and use 17: 16 ≤ 17 < 20, so the factor resets to 0.
        if (0.8 * useCpu > use) {
            if (factor > 0)
                factor = 0;
            factor -= 1;
        } else {
            factor = 0;
        }
    } else {
        if (factor < 0)
            factor = 0;
        factor += 1;
    }
    return std::max(factor, PaceFactorFloor);
}

double ScaledPause(double pause, double factor)
{
    // A factor of -10 gives 0 and +1 gives 1.1 times the pause.
    return pause * (factor / 10 + 1);
}

// Keeps references to the clock, meter, settings and flags, so these must outlive the pacer.
Pacer::Pacer(Clock &clock, ProcessorMeter &meter, const BackupSettings &settings, const RunFlags &flags,
             std::function<void()> pumpEvents)
    : m_clock(clock)
    , m_meter(meter)
    , m_settings(settings)
    , m_flags(flags)
    , m_pumpEvents(std::move(pumpEvents))
    , m_processorCount(std::max(1, meter.processorCount()))
{
    m_lastDoEventsTick = m_clock.nowMs();
    m_runStartTick = m_lastDoEventsTick;
}

bool Pacer::takeSample()
{
    // Every slot counts in the means, so slots still at zero pull the averages down until ten
    // samples are in.
    m_idleSamples[m_sampleIndex] = IdleSample(m_meter.idleCounterValue(), m_processorCount);
    m_ownUseSamples[m_sampleIndex] = std::clamp(m_meter.ownUsePercent(), 0.0, 100.0 * m_processorCount);
    m_sampleIndex = (m_sampleIndex + 1) % SampleSlots;
    double idleSum = 0;
    double ownSum = 0;
    for (int slot = 0; slot < SampleSlots; ++slot) {
        idleSum += m_idleSamples[slot];
        ownSum += m_ownUseSamples[slot];
    }
    m_cpuIdleAverage = idleSum / SampleSlots;
    m_ownUseAverage = ownSum / SampleSlots;
    // True once slots 0 and 5 are written, that is every fifth sample.
    return m_sampleIndex == 1 || m_sampleIndex == 6;
}

int Pacer::meterPercent() const
{
    // nearbyint in the default rounding mode rounds half to even.
    return int(std::nearbyint(100 - m_cpuIdleAverage));
}

void Pacer::CpuIdleCheckAndWait()
{
    // The average moves only when pumped events call takeSample(); otherwise only a stop or a
    // close ends the loop.
    while (m_cpuIdleAverage < m_settings.MinIdle && m_flags.going())
        SleepDoEvents(SliceMs);
}

void Pacer::BreakeTime(qint16 code)
{
    Q_UNUSED(code);
    // Time slept within the stretch, for example in CpuIdleCheckAndWait, is not work.
    const qint64 busy = m_clock.nowMs() - m_runStartTick - m_sleptMs;
    // A short stretch neither pauses nor restarts, so its time adds to the next call's.
    if (busy < BusyThresholdMs)
        return;
    const int useCpu = std::clamp(m_settings.UseCpu, 1, 99);
    m_paceFactor = AdaptPaceFactor(m_paceFactor, useCpu, m_ownUseAverage);
    double wait = ScaledPause(BasePause(double(busy), useCpu), m_paceFactor);
    // A pause measured by settings that the user has changed meanwhile (設定 pressed
    // during the pause) ends, so that the new ones count at once rather than after it.
    const int pausedByUseCpu = m_settings.UseCpu;
    const int pausedByMinIdle = m_settings.MinIdle;
    const auto settingsChanged = [&] {
        return m_settings.UseCpu != pausedByUseCpu || m_settings.MinIdle != pausedByMinIdle;
    };
    // Long pauses are sliced so that they can end early; for example, 100 ms at 5 % asks for 1900
    // ms. Shorter pauses are slept whole.
    if (wait >= 1000) {
        while (wait > 0 && m_flags.going() && !settingsChanged()) {
            if (wait < SliceMs) {
                SleepDoEvents(std::llround(wait));
                wait = 0;
            } else {
                SleepDoEvents(SliceMs);
                wait -= SliceMs;
                // Once the idle average reaches 100 - useCpu (95 for 5 %), one more slice is slept
                // and the pause ends.
                if (m_cpuIdleAverage >= 100 - useCpu) {
                    SleepDoEvents(SliceMs);
                    break;
                }
            }
        }
    } else if (wait > 0) {
        SleepDoEvents(std::llround(wait));
    } else {
        // With no pause, this only pumps events if 500 ms have passed since the last pump.
        SleepDoEvents(-1);
    }
    startBusyStretch();
}

void Pacer::SleepDoEvents(qint64 mSec)
{
    for (;;) {
        if (mSec <= 0) {
            const qint64 now = m_clock.nowMs();
            if (now - m_lastDoEventsTick >= PumpIntervalMs) {
                m_pumpEvents();
                m_lastDoEventsTick = m_clock.nowMs();
            }
            m_sleptMs = std::min(m_sleptMs, SleptMsLimit);
            return;
        }
        // Checked before each slice, so a stop raised during a pump ends the sleep after that
        // slice.
        if (!m_flags.going())
            return;
        const qint64 slice = std::min(mSec, SliceMs);
        m_clock.sleepMs(slice);
        m_sleptMs += slice;
        mSec -= slice;
        m_pumpEvents();
        m_lastDoEventsTick = m_clock.nowMs();
    }
}

void Pacer::startBusyStretch()
{
    m_runStartTick = m_clock.nowMs();
    m_sleptMs = 0;
}

} // namespace idlebackup
