/*
 * Keeps the stage, the number of finished windows and the markers written, and builds the whole
 * status line from them each time show runs. On a terminal the line is rewritten in place and
 * stays open, so clear must come before anything else is printed there. Quiet mode suppresses the
 * output but not the bookkeeping.
 */
#include "standins/host/ProgressDisplay.h"

#include <unistd.h>

ProgressDisplay::ProgressDisplay(FILE* stream, bool quiet)
    : m_stream(stream), m_quiet(quiet), m_tty(isatty(fileno(stream)))
{
    m_timer.start();
    m_stage = "starting";
}

QString ProgressDisplay::stageName(int stage)
{
    switch (stage) {
    case -1: return "loading";
    case 0: return "burn-in";
    case 1: return "phasing";
    case 2: return "phasing (refined)";
    case 3: return "consensus phasing";
    case 4: return "imputing";
    case 5: return "writing";
    case 6: return "finishing window";
    default: return QString("stage %1").arg(stage);
    }
}

void ProgressDisplay::progressText(const QString& text)
{
    // Sample-by-sample texts are too many for plain lines.
    if (m_tty)
        show(text, false);
}

void ProgressDisplay::startIteration(int stage, int iteration, int count)
{
    m_stage = stageName(stage);
    // iteration counts from 0: iteration 0 of 12 is shown as "1/12".
    if (count > 0 && stage >= 0 && stage <= 2)
        m_stage += QString(" %1/%2").arg(iteration + 1).arg(count);
    // Shown before the window count goes up, so that stage 6 still carries the number of the
    // window it finishes.
    show(QString(), stage != 6);
    if (stage == 6)
        ++m_windows;
}

void ProgressDisplay::markersInWindow(qint64 markers, qint64 held)
{
    show(QString("this window writes %1 markers").arg(markers + held), true);
}

void ProgressDisplay::markersWritten(qint64 total)
{
    // Not shown at once; the next line printed carries the new total.
    m_markers = total;
}

void ProgressDisplay::show(const QString& text, bool plainLine)
{
    if (m_quiet)
        return;
    const QString head = QString("[%1s] window %2, %3 markers written: %4")
                             .arg(m_timer.elapsed() / 1000)
                             .arg(m_windows + 1)
                             .arg(m_markers)
                             .arg(m_stage);
    const QString line = text.isEmpty() ? head : head + " - " + text;
    if (m_tty) {
        // Back to the line's start, then erase to its end, so a shorter text leaves nothing of a
        // longer one.
        fprintf(m_stream, "\r\033[K%s", line.left(200).toLocal8Bit().constData());
        m_lineOpen = true;
    } else if (plainLine) {
        fprintf(m_stream, "%s\n", line.toLocal8Bit().constData());
    }
    fflush(m_stream);
}

void ProgressDisplay::clear()
{
    if (m_lineOpen) {
        fprintf(m_stream, "\r\033[K");
        fflush(m_stream);
        m_lineOpen = false;
    }
}
