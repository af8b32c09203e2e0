/*
 * Estimates how long a task will take from the integer values reported to it. Changes of value or
 * range go through setValue, which restarts the clock at the minimum, finishes at the maximum and
 * otherwise updates a smoothed estimate. The estimate is the total time since the restart; the
 * remaining time is derived from it on demand. The timer fires once and is armed again by
 * setValue, so it refreshes the estimate between reports.
 */
#include "core/framework/ProgressTracker.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

qint64 roundHalfUp(double value) { return qint64(std::floor(value + 0.5)); }

// The raw estimate e / done as milliseconds, or -1 when it has no finite,
// representable, non-negative value (done can be 0 or negative).
qint64 rawEstimate(qint64 elapsedMs, double done)
{
    const double raw = std::floor(double(elapsedMs) / done + 0.5);
    if (!std::isfinite(raw) || raw < 0)
        return -1;
    // Capping at half the range keeps the difference and sum in setValue from overflowing.
    if (raw >= double(std::numeric_limits<qint64>::max() / 2))
        return std::numeric_limits<qint64>::max() / 2;
    return qint64(raw);
}

} // namespace

ProgressTracker::ProgressTracker(QObject* parent)
    : QObject(parent)
{
    timer.setSingleShot(true);
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &ProgressTracker::autoUpdate);
    restart();
}

void ProgressTracker::restart()
{
    elapsed.restart();
    // setValue assigns current before calling here, so progress is measured from the new value.
    startValue = current;
    samplesAtValue = 0;
    sampleTotal = 0;
    estimate = -1;
    paused = false;
    emit estimateChanged();
}

void ProgressTracker::start() { restart(); }

void ProgressTracker::reset() { setValue(min, true); }

void ProgressTracker::setMaximum(int maximum) { setRange(min, maximum); }

void ProgressTracker::setMinimum(int minimum) { setRange(minimum, max); }

void ProgressTracker::setRange(int minimum, int maximum)
{
    // A negative minimum becomes 0 and the maximum is raised to at least the minimum. Progress
    // then returns to the minimum, so changing either end discards the running estimate.
    min = qMax(minimum, 0);
    max = qMax(maximum, min);
    setValue(min, true);
}

void ProgressTracker::setValue(int value, bool countSample)
{
    const int old = current;
    current = value;
    bool completing = false;

    // The minimum is tested first, so an empty range restarts and does not complete.
    if (value == min) {
        restart();
    } else if (value == max) {
        timer.stop();
        estimate = 0;
        completing = true;
    } else {
        if (countSample)
            ++samplesAtValue;
        if (value != old) {
            sampleTotal += samplesAtValue;
            samplesAtValue = 0;
        }
        qint64 raw = -1;
        const qint64 e = elapsed.elapsed();
        if (e != 0 && min < max) {
            // Repeated reports of one value count as partial progress. After a restart at 0 in a
            // range of 0 to 10, the reports 1, 1, 1, 1, 2, 2 give a rate of 2 / 5 = 0.4, so done
            // is 2.4 / 10 = 0.24; at 1200 ms the raw total is 5000.
            const double rate = sampleTotal > 0 ? double(current - startValue) / double(sampleTotal) : 0.0;
            const double partial = qBound(0.0, samplesAtValue * rate, 1.0);
            const double done = (current + partial - startValue) / double(max - startValue);
            raw = rawEstimate(e, done);
        }
        // Each update moves halfway to the raw total: 6000 and 5000 give 5500. With no earlier
        // estimate the raw one is taken whole.
        const qint64 previous = estimate < 0 ? raw : estimate;
        if (raw < 0 || previous < 0)
            estimate = -1;
        else
            estimate = previous + roundHalfUp(double(raw - previous) * 0.5);
        if (autoUpdates) {
            paused = false;
            timer.start();
        }
        if (estimate != previous)
            emit estimateChanged();
    }

    if (current != old) {
        const float fraction =
            max == min ? 0.0f : qBound(0.0f, float(current - min) / float(max - min), 1.0f);
        emit fractionChanged(fraction);
        emit valueChanged(current);
        if (completing)
            emit complete();
    }
}

void ProgressTracker::setFraction(float value)
{
    double scaled = double(max - min) * double(value);
    // NaN must go before the clamp and the conversion to int, neither of which can handle it.
    if (std::isnan(scaled))
        scaled = 0;
    scaled = qBound(0.0, std::trunc(scaled), double(max - min));
    setValue(min + int(scaled), true);
}

void ProgressTracker::setComplete() { setValue(max, true); }

void ProgressTracker::pause() { setPaused(true); }

void ProgressTracker::resume() { setPaused(false); }

void ProgressTracker::setPaused(bool value)
{
    if (value == paused)
        return;
    paused = value;
    if (paused)
        timer.stop();
    else if (autoUpdates)
        startTimerWhenEstimated();
}

void ProgressTracker::startAutoUpdates()
{
    autoUpdates = true;
    startTimerWhenEstimated();
}

void ProgressTracker::stopAutoUpdates()
{
    autoUpdates = false;
    timer.stop();
}

void ProgressTracker::setAutoUpdateInterval(int msec)
{
    if (msec < 1) {
        stopAutoUpdates();
        return;
    }
    timer.setInterval(msec);
    autoUpdates = true;
    paused = false;
    startTimerWhenEstimated();
}

void ProgressTracker::startTimerWhenEstimated()
{
    // Without an estimate the timer stays idle; the next setValue between the ends arms it.
    if (estimate >= 0)
        timer.start();
}

void ProgressTracker::print()
{
    const QByteArray remaining = remainingText().toLatin1();
    std::fprintf(stderr, "%i%% %s\n", current, remaining.constData());
    std::fflush(stderr);
    std::fflush(stdout);
}

void ProgressTracker::autoUpdate()
{
    if (!autoUpdates || paused)
        return;
    // A tick is not a report, so it must not count as a sample; only the elapsed time has moved.
    if (current >= 0)
        setValue(current, false);
}

QString ProgressTracker::remainingText() const
{
    if (estimate < 0)
        return QString();
    return durationText(durationFormat, remainingMs(), QStringLiteral("remaining"));
}

// An unknown estimate of -1 also gives 0 here, so finishTime then returns the current time.
qint64 ProgressTracker::remainingMs() const { return qMax(estimate - elapsed.elapsed(), qint64(0)); }

int ProgressTracker::estimatedTotalMs() const
{
    if (estimate < 0)
        return -1;
    return int(qMin(estimate, qint64(std::numeric_limits<int>::max())));
}

QDateTime ProgressTracker::finishTime() const
{
    return QDateTime::currentDateTime().addMSecs(remainingMs());
}
