/*
 * Tests how durations become rounded texts, and how a progress tracker turns values and elapsed
 * time into an estimate of the time left. The format tests are pure arithmetic on milliseconds,
 * split into six amounts from milliseconds up to years. The tracker tests read a real clock, so
 * they sleep briefly and check bounds instead of exact times. TrackerSignals counts what the
 * tracker emits, which shows when a call changes nothing.
 */
#include "core/framework/DurationFormat.h"
#include "core/framework/ProgressTracker.h"

#include "tests/support/QtPrinters.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

const qint64 second = 1000;
const qint64 minute = 60 * second;
const qint64 hour = 60 * minute;
const qint64 day = 24 * hour;

// Counts the tracker's signals and keeps the last fraction reported.
struct TrackerSignals {
    // The lambdas write to this object, so it must stay in place for as long as the tracker emits.
    explicit TrackerSignals(ProgressTracker& tracker)
    {
        QObject::connect(&tracker, &ProgressTracker::estimateChanged, [this] { ++estimates; });
        QObject::connect(&tracker, &ProgressTracker::valueChanged, [this](int) { ++values; });
        QObject::connect(&tracker, &ProgressTracker::fractionChanged, [this](float f) {
            ++fractions;
            lastFraction = f;
        });
        QObject::connect(&tracker, &ProgressTracker::complete, [this] { ++completes; });
    }
    int estimates = 0;
    int values = 0;
    int fractions = 0;
    int completes = 0;
    // Lies outside the range 0 to 1, so it cannot be mistaken for a reported fraction.
    float lastFraction = -1;
};

} // namespace

TEST(DurationFormat, RemainingTexts)
{
    // Seconds round up to the next multiple of 5: 42 s gives 45, and 59.001 s gives 60, which
    // carries into 1 minute. Smaller units are dropped when they add too little: 200000 ms is 3
    // minutes 20 seconds but reads as 3 minutes, and 2 days 5 minutes reads as 2 days, while 1 day
    // 1 hour keeps its hour.
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {
        {0, "Less than 10 Seconds remaining"},
        {1500, "Less than 10 Seconds remaining"},
        {9 * second + 1, "About 10 Seconds remaining"},
        {42 * second, "About 45 Seconds remaining"},
        {59 * second + 1, "About 1 Minute remaining"},
        {200000, "About 3 Minutes remaining"},
        {hour, "About 1 Hour remaining"},
        {hour + 30 * minute, "About 1 Hour, 30 Minutes remaining"},
        {2 * day, "About 2 Days remaining"},
        {2 * day + 5 * minute, "About 2 Days remaining"},
        {day + hour, "About 1 Day, 1 Hour remaining"},
        {DurationFormat::unitLength(5) * 3 + 2 * day, "About 3 Years, 2 Days remaining"},
    };
    DurationFormat format;
    for (const auto& c : cases)
        EXPECT_EQ(durationText(format, c.ms, "remaining"), QString(c.text)) << c.ms;
    // A null suffix also leaves out the space before it.
    EXPECT_EQ(durationText(format, 200000, QString()), QString("About 3 Minutes"));
}

TEST(DurationFormat, SplitRoundAndUnits)
{
    // The index is the unit: 0 milliseconds, 1 seconds, 2 minutes, 3 hours, 4 days, 5 years. So
    // 1500 ms is 500 at index 0 and 1 at index 1.
    EXPECT_EQ(DurationFormat::split(1500), QVector<qint64>({500, 1, 0, 0, 0, 0}));
    QVector<qint64> amounts = DurationFormat::split(1500);
    DurationFormat format;
    // Rounds in place. The 1 second becomes 5, while the 500 ms stay.
    format.roundAmounts(amounts);
    EXPECT_EQ(amounts, QVector<qint64>({500, 5, 0, 0, 0, 0}));

    // 58.95 s rounds the milliseconds up into a second and the seconds into a minute.
    amounts = DurationFormat::split(58950);
    format.roundAmounts(amounts);
    // The carry runs upwards: 950 ms makes 59 s out of 58, and 59 rounds to 60, which is 1 minute.
    EXPECT_EQ(amounts, QVector<qint64>({0, 0, 1, 0, 0, 0}));

    // Out-of-range settings are raised to the lowest usable value, 1 for a granularity and 0 for
    // extra units.
    format.setGranularity(1, -3);
    format.setExtraUnits(2, -1);
    EXPECT_EQ(format.granularity(1), 1);
    EXPECT_EQ(format.extraUnits(2), 0);
    format.setSmallestUnit(5);
    EXPECT_EQ(durationText(format, 0, "left"), QString("Less than 10 Years left"));

    EXPECT_TRUE(DurationFormat::unitName(6).isNull());
    EXPECT_EQ(DurationFormat::unitName(3), QString("Hour"));
    EXPECT_EQ(DurationFormat::unitLength(-1), 0);
    // The ratio is the second unit's length over the first's, here 1000 / 60000. An index outside
    // the table, in either place, gives 0.
    EXPECT_DOUBLE_EQ(DurationFormat::unitRatio(2, 1), 1.0 / 60);
    EXPECT_EQ(DurationFormat::unitRatio(7, 1), 0);
    EXPECT_EQ(DurationFormat::unitRatio(1, 7), 0);
}

TEST(ProgressTracker, RangeFractionAndCompletion)
{
    ProgressTracker tracker;
    EXPECT_EQ(tracker.maximum(), 10000);
    // -1 stands for no estimate yet, and the text is then null.
    EXPECT_EQ(tracker.estimatedTotalMs(), -1);
    EXPECT_TRUE(tracker.remainingText().isNull());
    TrackerSignals seen(tracker);

    tracker.setFraction(0.5f);
    EXPECT_EQ(tracker.value(), 5000);
    EXPECT_FLOAT_EQ(seen.lastFraction, 0.5f);
    // Fractions are clamped to 0 to 1, so 7.0 lands on the maximum and completes the tracker.
    tracker.setFraction(7.0f);
    EXPECT_EQ(tracker.value(), 10000);
    EXPECT_EQ(seen.completes, 1);
    EXPECT_EQ(tracker.estimatedTotalMs(), 0);

    const int values = seen.values;
    tracker.setComplete();
    EXPECT_EQ(seen.values, values) << "the maximum again changes nothing";
    EXPECT_EQ(seen.completes, 1);

    // The minimum is raised to 0 and the maximum to the minimum. The range is then empty, and its
    // fraction is reported as 0 instead of dividing by zero.
    tracker.setRange(-5, -10);
    EXPECT_EQ(tracker.minimum(), 0);
    EXPECT_EQ(tracker.maximum(), 0);
    EXPECT_EQ(tracker.value(), 0);
    EXPECT_EQ(seen.lastFraction, 0.0f);

    tracker.setRange(100, 50);
    EXPECT_EQ(tracker.minimum(), 100);
    EXPECT_EQ(tracker.maximum(), 100);
    tracker.setRange(10, 20);
    tracker.setFraction(-1.0f);
    EXPECT_EQ(tracker.value(), 10);
    tracker.setValue(15);
    // The fraction counts from the minimum: (15 - 10) / (20 - 10) = 0.5.
    EXPECT_FLOAT_EQ(seen.lastFraction, 0.5f);
}

TEST(ProgressTracker, FirstEstimateIsQuietAndBounded)
{
    ProgressTracker tracker;
    TrackerSignals seen(tracker);
    QThread::msleep(5); // the estimate needs some elapsed time
    // A quarter is done after about 5 ms, which puts the total near 20 ms and the rest far below
    // 10 seconds.
    tracker.setValue(2500);
    EXPECT_EQ(seen.estimates, 0) << "the first estimate equals its raw value";
    EXPECT_GT(tracker.estimatedTotalMs(), 0);
    EXPECT_EQ(tracker.remainingText(), QString("Less than 10 Seconds remaining"));
    EXPECT_TRUE(tracker.isTimerActive());

    tracker.pause();
    EXPECT_FALSE(tracker.isTimerActive());
    tracker.resume();
    EXPECT_TRUE(tracker.isTimerActive());
    // An interval of 0 turns automatic updates off. The call without an argument restores 1000 ms
    // and restarts the timer.
    tracker.setAutoUpdateInterval(0);
    EXPECT_FALSE(tracker.autoUpdatesEnabled());
    EXPECT_FALSE(tracker.isTimerActive());
    tracker.setAutoUpdateInterval();
    EXPECT_EQ(tracker.autoUpdateInterval(), 1000);
    EXPECT_TRUE(tracker.isTimerActive());

    tracker.reset();
    EXPECT_EQ(tracker.estimatedTotalMs(), -1);
    // No event loop runs in this test, so the timer cannot fire and add to the count.
    EXPECT_EQ(seen.estimates, 1);
}

TEST(ProgressTracker, NoEstimateFromNothingDone)
{
    // Restarting at a middle value and refreshing leaves nothing done yet:
    // the elapsed time over zero progress is no estimate.
    ProgressTracker tracker;
    tracker.setValue(5000);
    // Makes 5000 the point that progress is measured from.
    tracker.start();
    QThread::msleep(5);
    tracker.autoUpdate();
    EXPECT_EQ(tracker.estimatedTotalMs(), -1);
    EXPECT_TRUE(tracker.remainingText().isNull());
    // Also 0 without an estimate, so this value alone cannot tell "finished" from "unknown".
    EXPECT_EQ(tracker.remainingMs(), 0);

    // A value below the restart point gives a negative share done.
    tracker.setValue(4000);
    // The share is (4000 - 5000) / 10000 = -0.1, which would otherwise turn into a negative total
    // time.
    EXPECT_EQ(tracker.estimatedTotalMs(), -1);
}
