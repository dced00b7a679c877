/*
 * Checks the pacing arithmetic on worked numbers, and Pacer on a clock that moves only when told
 * and a meter whose values each test sets. The fixture fills all ten sample slots so that the
 * averages equal the meter's values, then starts a stretch. The clock's slept total runs on across
 * restarts, so later checks either take differences or count the earlier sleeps in.
 */
#include "idlebackup/work_test_fixture.h"

#include <cmath>
#include <limits>

namespace idlebackup {
namespace {

using testing::FixedMeter;
using testing::SteppingClock;

TEST(Pacing, Arithmetic)
{
    EXPECT_DOUBLE_EQ(IdleSample(390, 4), 97.5);
    EXPECT_DOUBLE_EQ(IdleSample(401, 4), 100);
    EXPECT_DOUBLE_EQ(IdleSample(-3, 1), 0);
    EXPECT_DOUBLE_EQ(IdleSample(std::numeric_limits<double>::quiet_NaN(), 2), 0);
    EXPECT_DOUBLE_EQ(BasePause(20, 5), 380);
    EXPECT_DOUBLE_EQ(BasePause(100, 50), 100);

    double factor = 0;
    // The first call goes from 0 to -1 and the tenth reaches -10; the eleventh stays at the floor.
    for (int call = 0; call < 11; ++call)
        factor = AdaptPaceFactor(factor, 20, 10);
    EXPECT_EQ(factor, -10);
    EXPECT_EQ(ScaledPause(400, factor), 0);
    // Use 20 is not below useCpu 20, so -10 resets to 0 and then rises to 1.
    EXPECT_EQ(AdaptPaceFactor(factor, 20, 20), 1);
    EXPECT_EQ(AdaptPaceFactor(3, 20, 17), 0);
    EXPECT_EQ(AdaptPaceFactor(3, 20, 25), 4);
    EXPECT_DOUBLE_EQ(ScaledPause(400, 1), 440);
}

// A pacer on a clock that moves only when told, whose meter the test sets; every pump
// takes a sample, as the processor timer does while a run lets events run.
class PacerTest : public ::testing::Test
{
public:
    void start(qint64 now, int useCpu, double ownUse, double idle)
    {
        m_clock.m_now = now;
        m_settings.UseCpu = useCpu;
        m_meter.ownUse = ownUse;
        m_meter.idle = idle;
        m_pacer = std::make_unique<Pacer>(m_clock, m_meter, m_settings, m_flags, [this] {
            ++m_pumps;
            if (m_onPump)
                m_onPump();
        });
        // Ten samples replace every zero slot, so the idle and own-use averages are the meter's
        // own values.
        for (int sample = 0; sample < 10; ++sample)
            m_pacer->takeSample();
        m_pacer->startBusyStretch();
    }

    SteppingClock m_clock;
    FixedMeter m_meter;
    BackupSettings m_settings;
    RunFlags m_flags{1, false};
    std::unique_ptr<Pacer> m_pacer;
    int m_pumps = 0;
    std::function<void()> m_onPump;
};

TEST_F(PacerTest, BreakeTimeHoldsTheShareOfOwnWork)
{
    struct Case
    {
        const char *name;
        qint64 start;
        int useCpu;
        double ownUse;
        double idle;
        qint64 work;
        qint64 slept;
        double factor;
    };
    const Case cases[] = {
        {"20 ms at 5 %", 0, 5, 4.5, 100, 20, 380, 0},
        {"100 ms at 50 %", 0, 50, 45, 100, 100, 100, 0},
        {"below the threshold", 0, 5, 4.5, 100, 9, 0, 0},
        {"busy machine, little own use", 0, 20, 2, 0, 100, 360, -1},
        {"own use over the share", 0, 20, 30, 100, 100, 440, 1},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        start(test.start, test.useCpu, test.ownUse, test.idle);
        const qint64 sleptBefore = m_clock.slept();
        m_clock.advance(test.work);
        m_pacer->BreakeTime(0);
        EXPECT_EQ(m_clock.slept() - sleptBefore, test.slept);
        EXPECT_EQ(m_pacer->PaceFactor(), test.factor);
    }
}

TEST_F(PacerTest, LongPausesEndEarlyAndAtStop)
{
    // 100 ms at 5 % asks for 1900 ms; the machine turns idle, and 100 ms after the
    // average reaches 95 % the pause ends.
    start(0, 5, 4.5, 0);
    // Each pump now adds a 100 % sample, so the average is 10n after n slices. It reaches 95 at n
    // = 10, and one more slice makes 1100 ms.
    m_meter.idle = 100;
    m_onPump = [this] { m_pacer->takeSample(); };
    m_clock.advance(100);
    m_pacer->BreakeTime(0);
    EXPECT_EQ(m_clock.slept(), 1100);

    start(0, 5, 4.5, 0);
    // The stop on the first pump ends the pause after one slice, so the total is 1100 + 100.
    m_onPump = [this] { m_flags.RunFlag = 0; };
    m_clock.advance(100);
    m_pacer->BreakeTime(0);
    EXPECT_EQ(m_clock.slept(), 1200);

    // Settings saved during the pause end it after the slice they were saved in.
    const std::function<void(BackupSettings &)> newSettings[] = {
        [](BackupSettings &settings) { settings.UseCpu = 50; },
        [](BackupSettings &settings) { settings.MinIdle = 0; },
    };
    for (const auto &change : newSettings) {
        // Sets RunFlag again after the stop above. MinIdle starts at 80 so that setting it to 0
        // counts as a change, while start() sets UseCpu to 5 so that 50 differs.
        m_flags.RunFlag = 1;
        m_settings.MinIdle = 80;
        start(0, 5, 4.5, 0);
        m_onPump = [this, &change] { change(m_settings); };
        const qint64 sleptBefore = m_clock.slept();
        m_clock.advance(100);
        m_pacer->BreakeTime(0);
        EXPECT_EQ(m_clock.slept() - sleptBefore, 100);
    }
}

TEST_F(PacerTest, WaitsAndPumps)
{
    // With MinIdle 0, an idle average of 0 already suffices and nothing is slept.
    start(0, 5, 0, 0);
    m_settings.MinIdle = 0;
    m_pacer->CpuIdleCheckAndWait();
    EXPECT_EQ(m_clock.slept(), 0);

    m_settings.MinIdle = 80;
    m_meter.idle = 100;
    m_onPump = [this] { m_pacer->takeSample(); };
    m_pacer->CpuIdleCheckAndWait();
    // Each slice adds a 100 % sample, so the average reaches 80 after eight slices of 100 ms.
    EXPECT_EQ(m_clock.slept(), 800);

    m_onPump = nullptr;
    const int pumps = m_pumps;
    // The wait's last pump set the tick, so 499 ms later a zero sleep does not pump, and at 500 ms
    // it does.
    m_clock.advance(499);
    m_pacer->SleepDoEvents(-1);
    EXPECT_EQ(m_pumps, pumps);
    m_clock.advance(1);
    m_pacer->SleepDoEvents(0);
    EXPECT_EQ(m_pumps, pumps + 1);
}

} // namespace
} // namespace idlebackup
