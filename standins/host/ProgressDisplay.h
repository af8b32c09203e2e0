#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

// Turns the worker's progress lines into something a person can follow:
// one updating line on a terminal, plain lines otherwise.
class ProgressDisplay
{
public:
    ProgressDisplay(FILE* stream, bool quiet);

    void progressText(const QString& text);
    void startIteration(int stage, int iteration, int count);
    // The markers the window writes: its own and those held back for it.
    void markersInWindow(qint64 markers, qint64 held);
    // The markers the output holds so far.
    void markersWritten(qint64 total);
    // Ends the updating line before other text is printed.
    void clear();

private:
    static QString stageName(int stage);
    void show(const QString& text, bool plainLine);

    FILE* m_stream;
    bool m_quiet;
    bool m_tty;
    bool m_lineOpen = false;
    int m_windows = 0; // finished
    qint64 m_markers = 0;
    QString m_stage;
    QElapsedTimer m_timer;
};
