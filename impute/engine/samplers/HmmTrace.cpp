/*
 * Writes text records to one file under one mutex. Each trace method first calls begin(), which
 * returns true with the mutex held, then writes its text and releases the mutex through end().
 * beginSample() makes the calling thread the owner, and begin() turns away other threads until
 * another header moves the ownership or open() or close() clears it. The open and tracing flags
 * are atomic, so a disabled trace costs only a load or two per call.
 */
#include "impute/engine/samplers/HmmTrace.h"

#include "impute/engine/ibs/IndexSet.h"

#include <QThread>

HmmTrace::HmmTrace() = default;

HmmTrace& HmmTrace::instance()
{
    static HmmTrace trace;
#ifdef IMPUTE_HMM_TRACE
    // A local static is initialised once even when several threads arrive together, so the file is
    // truncated a single time, before the first caller gets the trace.
    static const bool opened = [] {
        const bool ok = trace.open(QStringLiteral(IMPUTE_HMM_TRACE_FILE));
        if (ok)
            trace.start();
        return ok;
    }();
    Q_UNUSED(opened);
#endif
    return trace;
}

bool HmmTrace::open(const QString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(path);
    const bool ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_open.storeRelease(ok ? 1 : 0);
    // A successful reopen leaves the tracing flag as it was; only a failure clears it.
    if (!ok)
        m_tracing.storeRelease(0);
    // The new file has no sample header yet, so every thread may write until beginSample() names
    // an owner.
    m_owner = nullptr;
    return ok;
}

void HmmTrace::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tracing.storeRelease(0);
    m_open.storeRelease(0);
    m_file.close();
    m_owner = nullptr;
}

void HmmTrace::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A call before open() is ignored, not remembered for later.
    if (m_file.isOpen())
        m_tracing.storeRelease(1);
}

void HmmTrace::stop()
{
    // No lock is taken, so a record that has already passed begin() is still written.
    m_tracing.storeRelease(0);
}

int HmmTrace::currentSample() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentSample;
}

bool HmmTrace::begin(Mode mode)
{
    // The cheap test keeps normal runs free of locking.
    if (!m_open.loadAcquire() || (mode == TracingOnly && !m_tracing.loadAcquire()))
        return false;
    // The tests are repeated under the lock because close(), stop() or a new owner may have come
    // in between. On success the mutex stays locked until end(). It is not recursive, so a trace
    // method must not call another one before its own end().
    m_mutex.lock();
    const bool tracing = m_tracing.loadAcquire() != 0;
    const bool mine = m_owner == nullptr || m_owner == QThread::currentThread();
    if (!m_file.isOpen() || !mine || (mode == TracingOnly && !tracing)) {
        m_mutex.unlock();
        return false;
    }
    return true;
}

void HmmTrace::write(const QByteArray& text)
{
    m_file.write(text);
}

void HmmTrace::newline()
{
    // Records that are written while tracing is off therefore get no line break.
    if (m_tracing.loadAcquire())
        m_file.write("\n");
}

void HmmTrace::end(bool flush)
{
    // The flush has to come before the unlock, since the mutex guards the file.
    if (flush)
        m_file.flush();
    m_mutex.unlock();
}

QByteArray HmmTrace::segmentText(const IbsSegment& s)
{
    // Haplotype 3 with start 10 and end 25 prints as 3/10/25.
    return num(s.hap) + '/' + num(s.start) + '/' + num(s.end);
}

void HmmTrace::beginSample(int sample)
{
    if (!m_open.loadAcquire() || !m_tracing.loadAcquire())
        return;
    // This locks directly, because begin() would refuse a thread that is not the owner, and a
    // header is what moves the ownership.
    m_mutex.lock();
    if (!m_file.isOpen() || !m_tracing.loadAcquire()) {
        m_mutex.unlock();
        return;
    }
    m_file.flush();
    m_currentSample = sample;
    m_owner = QThread::currentThread();
    m_file.write("SAMPLE " + num(sample) + ":\n");
    // Sample 0 keeps tracing on for its records. A later sample still gets its header, but then
    // TracingOnly records stop until start() is called again.
    if (sample > 0)
        m_tracing.storeRelease(0);
    m_mutex.unlock();
}

void HmmTrace::traceEdgePair(int rv, int e1, int e2, int i1, int i2)
{
    if (!begin(TracingOnly))
        return;
    write(" rv" + num(rv) + " e1" + num(e1) + " e2" + num(e2) + " i1" + num(i1) + " i2" + num(i2));
    newline();
    end(false);
}

void HmmTrace::endLine()
{
    if (!begin(TracingOnly))
        return;
    newline();
    end(false);
}

void HmmTrace::traceEmission(int marker, int sym1, int sym2, float value)
{
    if (!begin(TracingOnly))
        return;
    // No line break follows: emission, transition and parent-node texts collect on one line until
    // endLine() or another record breaks it.
    write(" m" + num(marker) + " sy1_" + num(sym1) + " sy2_" + num(sym2) + " emp: " + num(value));
    end(false);
}

void HmmTrace::traceTransition(float a, float b, float c, float d, float e, float f)
{
    if (!begin(TracingOnly))
        return;
    write(" pr: " + num(a) + " r0: " + num(b) + " r1: " + num(c) + " r2: " + num(d) + " ep1: " + num(e)
          + " ep2: " + num(f));
    end(false);
}

void HmmTrace::traceParentNodes(int node1, int node2, float value)
{
    if (!begin(TracingOnly))
        return;
    write(" pn1: " + num(node1) + " pn2: " + num(node2) + " pnp1: " + num(value));
    end(false);
}

void HmmTrace::traceForwardEntry(int marker, int e1, int e2, int s1, int s2, int node1, int node2, float p1,
                                 float p2, float maxSum, float fv, float fs, float gl)
{
    // This record needs only an open file and the right thread, not active tracing. Its floats
    // have three decimals, so 0.0004 prints as 0.000.
    if (!begin(AlsoWhenOff))
        return;
    write(" m: " + num(marker) + " e1: " + num(e1) + " e2: " + num(e2) + " s1: " + num(s1) + " s2: " + num(s2)
          + " node1: " + num(node1) + " node2: " + num(node2) + " p1: " + num(p1) + " p2: " + num(p2)
          + " maxSum: " + num(maxSum) + " fv: " + num(fv) + " fs: " + num(fs) + " gl: " + num(gl));
    newline();
    end(true);
}

void HmmTrace::traceWindowStarts(const QList<int>& starts)
{
    if (!begin(TracingOnly))
        return;
    QByteArray text = "Window Starts:";
    // A line holds 20 starts: indices 0 and 20 begin new lines, the others follow a slash.
    for (int i = 0; i < starts.size(); ++i)
        text += (i % 20 == 0 ? "\n" : "/") + num(starts.at(i));
    write(text + '\n');
    end(false);
}

void HmmTrace::traceIdSets(const QList<QList<QList<int>>>& sets)
{
    if (!begin(TracingOnly))
        return;
    // The lock is held across all sets, so no other record can land between them.
    for (int g = 0; g < sets.size(); ++g) {
        QByteArray text = "ID Set " + num(g) + ":\n";
        for (const QList<int>& row : sets.at(g)) {
            for (int v : row)
                text += ' ' + num(v);
            text += '\n';
        }
        write(text);
    }
    end(false);
}

void HmmTrace::traceHapSegments(int hap, const QVector<IbsSegment>& segments)
{
    if (!begin(TracingOnly))
        return;
    QByteArray text = "Hap " + num(hap) + ":\n";
    for (const IbsSegment& s : segments)
        text += ' ' + segmentText(s) + '\n';
    write(text);
    end(false);
}

void HmmTrace::traceTreeHeader(int hap, int start, int end, int size)
{
    if (!begin(AlsoWhenOff))
        return;
    write("Tree from Hap " + num(hap) + "--Start " + num(start) + " End " + num(end) + " Size " + num(size) + ":");
    newline();
    // The parameter named end hides the method, hence the explicit this.
    this->end(false);
}

void HmmTrace::traceTreeNode(int depth, int center, const QByteArray& label, const QVector<IbsSegment>& segments)
{
    if (!begin(TracingOnly))
        return;
    // Depths 0 and 1 get no indent, and depth 3 gets two spaces; qMax keeps the length from going
    // negative at depth 0.
    const QByteArray indent(qMax(0, depth - 1), ' ');
    QByteArray text = indent + label + " Center: " + num(center) + '\n';
    for (const IbsSegment& s : segments)
        text += indent + label + ' ' + segmentText(s) + '\n';
    write(text);
    // Flushed at once, so the node is in the file even if the process ends abruptly afterwards.
    end(true);
}

void HmmTrace::traceMarkerSegments(int marker, const QVector<IbsSegment>& segments)
{
    if (!begin(TracingOnly))
        return;
    QByteArray text = "Marker " + num(marker) + ":\n";
    for (const IbsSegment& s : segments)
        text += ' ' + segmentText(s) + '\n';
    write(text);
    end(false);
}

void HmmTrace::traceSegmentRange(const QByteArray& label, int maxStart, int minEnd, const QVector<IbsSegment>& segments)
{
    if (!begin(TracingOnly))
        return;
    QByteArray text = label + " maxStart " + num(maxStart) + " minEnd " + num(minEnd) + ":  ";
    for (const IbsSegment& s : segments)
        text += ' ' + segmentText(s);
    write(text + '\n');
    end(true);
}

void HmmTrace::traceIndexSet(int level, const IndexSet& set)
{
    if (!begin(TracingOnly))
        return;
    QByteArray text = "m" + num(level) + ": ";
    // Values 4 and 9 at level 2 print as i0: 4 i1: 9 after the m2 label.
    for (int i = 0; i < set.size(); ++i)
        text += " i" + num(i) + ": " + num(set.at(i));
    write(text + '\n');
    end(true);
}
