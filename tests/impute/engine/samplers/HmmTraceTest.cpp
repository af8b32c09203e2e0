/*
 * Checks the text that HmmTrace writes and, just as much, when it writes nothing. Most tests open
 * a trace in a temporary directory, call start and beginSample, send records, close it and compare
 * the whole file byte for byte, so record order and newlines count as well as numbers. The order
 * open, start, beginSample matters: start without an open file leaves tracing off, and beginSample
 * decides whether the records after it are kept. The same set of records is sent both to a tracing
 * object and to one without a file.
 */
#include "impute/engine/samplers/HmmTrace.h"
#include "impute/engine/ibs/IndexSet.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

// Reads a whole file back. The open check is an EXPECT because ASSERT needs a void function; a
// file that can't be opened fails the test and yields an empty array.
QByteArray contents(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Sends one record of every kind used in these tests, mostly with different numbers in
// neighbouring arguments, so that swapped fields would show in the expected text. The emission,
// transition and parent-node records share one output line, which endLine finishes.
void writeEveryRecord(HmmTrace& t)
{
    IndexSet set;
    // The expected m12 line lists both 4 and 9, so 9 itself has to fit after resize(9).
    set.resize(9);
    set.add(4);
    set.add(9);
    t.traceEdgePair(1, 2, 3, 4, 5);
    t.traceEmission(6, 0, 1, 0.25f);
    // Picked to show rounding to three decimals: 0.0004 comes out as 0.000 and 3.14159 as 3.142.
    t.traceTransition(1.0f, 0.5f, 0.125f, 2.0f, 0.0004f, 3.14159f);
    t.traceParentNodes(7, 8, 0.75f);
    t.endLine();
    t.traceForwardEntry(1, 2, 3, 0, 1, 4, 5, 0.5f, 0.25f, 1.0f, 0.125f, 2.5f, 0.07f);
    t.traceWindowStarts({0, 5, 9});
    t.traceIdSets({{{1, 2}, {3}}, {{4}}});
    t.traceHapSegments(3, {{5, 0, 9}, {7, 2, 4}});
    t.traceTreeHeader(3, 0, 9, 2);
    t.traceTreeNode(3, 5, "L", {{5, 0, 9}});
    t.traceMarkerSegments(4, {{1, 2, 3}});
    t.traceSegmentRange("R", 2, 8, {{1, 2, 3}, {4, 5, 6}});
    t.traceIndexSet(12, set);
}

}  // namespace

TEST(HmmTrace, RecordsInTheirFormatsWhileTracing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    HmmTrace t;
    ASSERT_TRUE(t.open(path));
    t.start();
    t.beginSample(0);
    writeEveryRecord(t);
    t.close();
    const QByteArray expected =
        "SAMPLE 0:\n"
        " rv1 e12 e23 i14 i25\n"
        " m6 sy1_0 sy2_1 emp: 0.250"
        " pr: 1.000 r0: 0.500 r1: 0.125 r2: 2.000 ep1: 0.000 ep2: 3.142"
        " pn1: 7 pn2: 8 pnp1: 0.750"
        "\n"
        " m: 1 e1: 2 e2: 3 s1: 0 s2: 1 node1: 4 node2: 5 p1: 0.500 p2: 0.250 maxSum: 1.000 fv: 0.125 fs: 2.500"
        " gl: 0.070\n"
        "Window Starts:\n0/5/9\n"
        "ID Set 0:\n 1 2\n 3\nID Set 1:\n 4\n"
        "Hap 3:\n 5/0/9\n 7/2/4\n"
        "Tree from Hap 3--Start 0 End 9 Size 2:\n"
        "  L Center: 5\n  L 5/0/9\n"
        "Marker 4:\n 1/2/3\n"
        "R maxStart 2 minEnd 8:   1/2/3 4/5/6\n"
        "m12:  i0: 4 i1: 9\n";
    EXPECT_EQ(contents(path).toStdString(), expected.toStdString());
}

TEST(HmmTrace, OnlySampleZeroAndTheNextHeaderAreTraced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    HmmTrace t;
    ASSERT_TRUE(t.open(path));
    t.start();
    t.beginSample(0);
    t.traceEdgePair(0, 1, 1, 0, 0);
    // The header of sample 1 is still written, but it switches tracing off, so the edge pair after
    // it is dropped; the header of sample 2 is dropped too.
    t.beginSample(1);
    EXPECT_FALSE(t.isTracing());
    EXPECT_EQ(t.currentSample(), 1);
    t.traceEdgePair(0, 2, 2, 0, 0);
    t.beginSample(2);
    // Two records keep their text without the flag, but not their newlines.
    t.traceTreeHeader(1, 0, 3, 1);
    t.traceForwardEntry(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    t.close();
    EXPECT_EQ(contents(path),
              QByteArray("SAMPLE 0:\n rv0 e11 e21 i10 i20\nSAMPLE 1:\n"
                         "Tree from Hap 1--Start 0 End 3 Size 1:"
                         " m: 0 e1: 0 e2: 0 s1: 0 s2: 0 node1: 0 node2: 0 p1: 0.000 p2: 0.000 maxSum: 0.000"
                         " fv: 0.000 fs: 0.000 gl: 1.000"));
}

TEST(HmmTrace, WritesNothingAnywhereWhenNotOpened)
{
    // Nothing may reach the control channel: stderr is redirected and checked.
    QTemporaryDir dir;
    const QString errPath = dir.filePath("stderr.txt");
    fflush(stderr);
    // Keeps a duplicate of the real stderr descriptor, since freopen closes the one in use.
    const int saved = dup(2);
    FILE* redirected = freopen(errPath.toLocal8Bit().constData(), "w", stderr);
    ASSERT_NE(redirected, nullptr);
    HmmTrace t;
    t.start();  // no file: stays off
    EXPECT_FALSE(t.isTracing());
    t.beginSample(0);
    writeEveryRecord(t);
    HmmTrace::instance().beginSample(0);
    writeEveryRecord(HmmTrace::instance());
    // Buffered text must reach the file before descriptor 2 is pointed back, or the emptiness
    // check could miss it.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_TRUE(contents(errPath).isEmpty());
    EXPECT_FALSE(HmmTrace::instance().isTracing());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files) == QStringList({"stderr.txt"}));
}

TEST(HmmTrace, SeveralThreadsKeepWholeRecordsOfTheTracedThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    HmmTrace t;
    ASSERT_TRUE(t.open(path));
    t.start();
    t.beginSample(0);
    QList<QThread*> threads;
    for (int k = 0; k < 4; ++k) {
        // The lambda holds t by reference, so every thread has to be waited for before close; k is
        // copied because the loop variable changes.
        threads.append(QThread::create([&t, k] {
            for (int i = 0; i < 200; ++i)
                t.traceHapSegments(k, {{i, 0, 1}});
        }));
    }
    for (QThread* thread : threads)
        thread->start();
    for (int i = 0; i < 200; ++i)
        t.traceMarkerSegments(i, {{1, 2, 3}});
    for (QThread* thread : threads) {
        // QThread::create hands ownership to the caller, and a thread must have finished before it
        // is deleted.
        thread->wait();
        delete thread;
    }
    t.close();
    const QByteArray text = contents(path);
    // Only the thread that began the sample writes; its records are whole.
    QByteArray expected = "SAMPLE 0:\n";
    for (int i = 0; i < 200; ++i)
        expected += "Marker " + QByteArray::number(i) + ":\n 1/2/3\n";
    EXPECT_EQ(text, expected);
}
