#ifndef CORE_FRAMEWORK_PROGRESSTRACKER_H
#define CORE_FRAMEWORK_PROGRESSTRACKER_H

#include "core/framework/DurationFormat.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Follows an integer progress value between a minimum and a maximum,
// estimates the whole job's duration from the time elapsed so far (each new
// raw estimate moves the estimate halfway) and refreshes the estimate on a
// timer while the value stands still.
class ProgressTracker : public QObject
{
    Q_OBJECT
public:
    explicit ProgressTracker(QObject* parent = nullptr);

    int minimum() const { return min; }
    int maximum() const { return max; }
    int value() const { return current; }
    bool isPaused() const { return paused; }
    bool autoUpdatesEnabled() const { return autoUpdates; }
    bool isTimerActive() const { return timer.isActive(); }
    int autoUpdateInterval() const { return timer.interval(); }

    DurationFormat& format() { return durationFormat; }

    // Null while there is no estimate.
    QString remainingText() const;
    qint64 remainingMs() const;
    // -1 while there is no estimate.
    int estimatedTotalMs() const;
    QDateTime finishTime() const;

signals:
    void estimateChanged();
    void valueChanged(int value);
    void fractionChanged(float value);
    void complete();

public slots:
    void start();
    void reset();
    void setMaximum(int maximum);
    void setMinimum(int minimum);
    void setRange(int minimum, int maximum);
    void setValue(int value, bool countSample = true);
    void setFraction(float value);
    void setComplete();
    void pause();
    void resume();
    void setPaused(bool value = true);
    void startAutoUpdates();
    void stopAutoUpdates();
    void setAutoUpdateInterval(int msec = 1000);
    void print();
    void autoUpdate();

private:
    void restart();
    void startTimerWhenEstimated();

    DurationFormat durationFormat;
    int max = 10000;
    int min = 0;
    int current = 0;
    QTimer timer;
    bool autoUpdates = true;
    bool paused = false;
    QElapsedTimer elapsed;
    int startValue = 0;
    int samplesAtValue = 0;
    qint64 sampleTotal = 0;
    qint64 estimate = -1;
};

#endif
