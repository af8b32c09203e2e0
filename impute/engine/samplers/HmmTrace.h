#pragma once

#include "impute/engine/ibs/IbsSegment.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <mutex>

class IndexSet;
class QThread;

// A developer's text trace of the samplers' internals. It writes only to a
// file that was opened for it, never to the control channel, and only while
// tracing is on. Writes are serialised, and once a sample header has been
// written only the thread that wrote it adds records, so the records of the
// traced sample stay together when several threads sample.
//
// The program never opens the trace unless built with IMPUTE_HMM_TRACE=ON,
// which opens the file named by IMPUTE_HMM_TRACE_FILE at start-up and
// switches tracing on.
class HmmTrace {
public:
    HmmTrace();
    HmmTrace(const HmmTrace&) = delete;
    HmmTrace& operator=(const HmmTrace&) = delete;

    // The process-wide trace.
    static HmmTrace& instance();

    // Opens (truncates) the trace file; false when it cannot be written.
    bool open(const QString& path);
    void close();
    // Tracing needs an open file.
    void start();
    void stop();
    bool isTracing() const { return m_tracing.loadAcquire() != 0; }
    int currentSample() const;

    void beginSample(int sample);
    void traceEdgePair(int rv, int e1, int e2, int i1, int i2);
    void endLine();
    void traceEmission(int marker, int sym1, int sym2, float value);
    void traceTransition(float a, float b, float c, float d, float e, float f);
    void traceParentNodes(int node1, int node2, float value);
    void traceForwardEntry(int marker, int e1, int e2, int s1, int s2, int node1, int node2, float p1, float p2,
                           float maxSum, float fv, float fs, float gl);
    void traceWindowStarts(const QList<int>& starts);
    void traceIdSets(const QList<QList<QList<int>>>& sets);
    void traceHapSegments(int hap, const QVector<IbsSegment>& segments);
    void traceTreeHeader(int hap, int start, int end, int size);
    void traceTreeNode(int depth, int center, const QByteArray& label, const QVector<IbsSegment>& segments);
    void traceMarkerSegments(int marker, const QVector<IbsSegment>& segments);
    void traceSegmentRange(const QByteArray& label, int maxStart, int minEnd, const QVector<IbsSegment>& segments);
    void traceIndexSet(int level, const IndexSet& set);

private:
    enum Mode { TracingOnly, AlsoWhenOff };
    // Locks and says whether a record may be written; unlocks when not.
    bool begin(Mode mode);
    void write(const QByteArray& text);
    // "\n" only while tracing.
    void newline();
    void end(bool flush);
    static QByteArray num(int v) { return QByteArray::number(v); }
    static QByteArray num(float v) { return QByteArray::number(double(v), 'f', 3); }
    static QByteArray segmentText(const IbsSegment& s);

    // A std::mutex, whose order ThreadSanitizer sees (a contended QMutex
    // waits inside Qt, where it cannot).
    mutable std::mutex m_mutex;
    QFile m_file;
    QAtomicInt m_open;
    QAtomicInt m_tracing;
    int m_currentSample = 0;
    QThread* m_owner = nullptr;
};
