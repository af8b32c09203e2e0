/*
 * Builds output payloads byte by byte and checks that decoding them in pieces gives the same
 * window, or the same fault text, as expected for the whole bytes. OutputWindow::decode supplies
 * the reference result from one buffer, and OutputWindowDecoder then gets the same bytes through
 * add() or addFrom(). Entries taken along the way are no longer in the window that finish() fills,
 * so the tests put them back in front before comparing.
 */
#include "standins/host/OutputWindow.h"

#include <QBuffer>
#include <QDataStream>

#include <gtest/gtest.h>

namespace {

// Shared by the decoders and by both byte builders below, which write two samples for each marker.
// A change here needs the same change in the bytes they write.
const OutputWindow::Layout layout{2, true, true, true};

// Whether two windows hold the same entries; names the first that differs.
::testing::AssertionResult sameEntries(const QList<OutputWindow::Entry>& got,
                                       const QList<OutputWindow::Entry>& want)
{
    // Checked first so that the loop can index both lists. The doubles are compared exactly, which
    // works because both sides are decoded from the same bytes and nothing is calculated.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " entries, not " << want.size();
    for (int e = 0; e < got.size(); ++e) {
        const OutputWindow::Entry& a = got.at(e);
        const OutputWindow::Entry& b = want.at(e);
        if (a.targetOnly != b.targetOnly || a.chrom != b.chrom || a.pos != b.pos || a.id != b.id
            || a.alleles != b.alleles || a.allele1 != b.allele1 || a.allele2 != b.allele2
            || a.probability != b.probability || a.r2 != b.r2 || a.imputed != b.imputed)
            return ::testing::AssertionFailure() << "entry " << e << " differs";
    }
    return ::testing::AssertionSuccess();
}

// Two markers and a target-only record between them, then family counts.
QByteArray windowBytes()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, so the order has to be set before the first number
    // goes out.
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint32(3);
    // After the one-byte marker flag, each sample has two 4-byte allele codes and an 8-byte
    // probability. A byte array is written as a 4-byte length and then its content.
    out << true << qint32(0) << qint32(1) << 0.25 << qint32(1) << qint32(1) << 0.5;
    out << QByteArray("1") << qint32(10) << QByteArray("a") << qint32(2) << QByteArray("A")
        << QByteArray("C") << 0.9 << 1.1 << true;
    // A false flag marks a target-only record, which has no sample calls before its site and no
    // statistics after its alleles.
    out << false << QByteArray("1") << qint32(15) << QByteArray("b") << qint32(2) << QByteArray("G")
        << QByteArray("T");
    out << true << qint32(-1) << qint32(0) << 1.0 << qint32(0) << qint32(0) << 1.0;
    out << QByteArray("1") << qint32(20) << QByteArray("c") << qint32(3) << QByteArray("A")
        << QByteArray("C") << QByteArray("G") << 0.0 << 0.0 << false;
    out << qint32(4) << qint32(5);
    return bytes;
}

// The window's bytes arrive in pieces: any split gives the window the whole
// bytes give, and a fault is named as it would be in the whole bytes.
TEST(OutputWindowDecoder, AnySplitOfTheBytesGivesTheSameWindowOrFault)
{
    const QByteArray whole = windowBytes();
    OutputWindow expected;
    QString error;
    ASSERT_TRUE(expected.decode(whole, layout, &error)) << error.toStdString();
    ASSERT_EQ(expected.entries.size(), 3);
    EXPECT_TRUE(expected.entries.at(1).targetOnly);
    // allele1 gathers the first allele of each sample and allele2 the second. The samples of the
    // last entry are (-1,0) and (0,0), so allele1 is {-1,0}, and the negative code has to pass
    // through unchanged.
    EXPECT_EQ(expected.entries.at(2).allele1, QVector<int>({-1, 0}));
    const OutputWindow::Entry& first = expected.entries.at(0);
    EXPECT_EQ(first.allele2, QVector<int>({1, 1}));
    EXPECT_EQ(first.probability, QVector<double>({0.25, 0.5}));
    EXPECT_EQ(first.chrom, QByteArray("1"));
    EXPECT_EQ(first.pos, 10);
    EXPECT_EQ(first.alleles, QList<QByteArray>({"A", "C"}));
    EXPECT_EQ(first.r2, 0.9);
    EXPECT_EQ(first.varianceRatio, 1.1);
    EXPECT_TRUE(first.imputed);
    EXPECT_FALSE(expected.entries.at(2).imputed);
    EXPECT_EQ(expected.entries.at(1).alleles, QList<QByteArray>({"G", "T"}));
    EXPECT_EQ(expected.familyCounts, QVector<int>({4, 5}));

    QByteArray badCode = whole;
    // Offset 9 skips the 4-byte entry count, the flag and the first allele code. It is the low
    // byte of a little-endian number, so the code becomes 2 where two alleles allow only 0 and 1.
    // The expected fault names 1:10, which is stored after the codes, so it can be reported only
    // once the site has been read.
    badCode[4 + 1 + 4] = 2; // first sample's second allele of entry 1
    // The cuts are measured from the end: 8 bytes of counts, 1 of flag, 16 of statistics, then 15
    // of alleles. Cutting 40 removes exactly the alleles and what follows, cutting 20 leaves 5
    // bytes of the first statistic, and cutting 2 splits the last count.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString fault; // empty: a good window
    } cases[] = {
        {"whole", whole, QString()},
        {"cut in the last entry's alleles", whole.left(whole.size() - 40),
         "output entry 3 of 3 is truncated or malformed"},
        {"cut in the last entry's statistics", whole.left(whole.size() - 20),
         "output entry 3 of 3 is truncated"},
        {"cut in the counts", whole.left(whole.size() - 2),
         "output payload ends before its Mendelian error counts"},
        {"bytes left over", whole + "xy", "output payload has 2 unexpected bytes after its last entry"},
        {"no count", whole.left(3), "output payload of 3 bytes has no valid entry count"},
        {"allele code out of range", badCode, "output entry 1 (1:10) has an allele code out of range"},
    };
    for (const auto& c : cases) {
        // One byte at a time splits every longer field, 7 and 64 fall at shifting places within
        // the entries, and the last size takes the whole payload at once.
        for (const int piece : {1, 7, 64, 1 << 20}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            OutputWindowDecoder decoder(layout);
            QString fault;
            bool ok = true;
            // Entries taken as they are decoded, and the rest with the window.
            QList<OutputWindow::Entry> taken;
            // Stops at the first failed add, so the fault it reported is neither overwritten nor
            // followed by more input.
            for (int at = 0; ok && at < c.bytes.size(); at += piece) {
                ok = decoder.add(c.bytes.mid(at, piece), &fault);
                taken += decoder.takeEntries();
            }
            OutputWindow window;
            // A cut payload can be recognised only here, since add() cannot know whether more
            // bytes will follow.
            ok = ok && decoder.finish(&window, &fault);
            EXPECT_EQ(fault.toStdString(), c.fault.toStdString());
            EXPECT_EQ(ok, c.fault.isEmpty());
            if (ok) {
                window.entries = taken + window.entries;
                EXPECT_TRUE(sameEntries(window.entries, expected.entries));
                EXPECT_EQ(window.familyCounts, expected.familyCounts);
            }
        }
    }
}

// A window of n two-sample markers, long enough to be read in several pieces.
QByteArray longWindowBytes(int n)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint32(n);
    for (int e = 0; e < n; ++e) {
        // The codes vary with the entry number, so an entry that was skipped, repeated or
        // misplaced would show up in the comparison.
        out << true << qint32(e & 1) << qint32(0) << 0.5 << qint32(1) << qint32(e % 3 == 0) << 0.75;
        out << QByteArray("1") << qint32(100 + e) << QByteArray("m" + QByteArray::number(e))
            << qint32(2) << QByteArray("A") << QByteArray("C") << 0.9 << 1.0 << (e % 2 == 0);
    }
    out << qint32(4) << qint32(5);
    return bytes;
}

// Bytes read off a device in pieces, entries cut at piece ends: the window the
// whole bytes give, and a cut payload fails as it does from whole bytes.
TEST(OutputWindowDecoder, BytesReadFromADeviceGiveTheWholeBytesWindow)
{
    const QByteArray whole = longWindowBytes(12000);
    // An entry takes 79 to 83 bytes depending on the length of its id, so 12000 of them come to
    // well over the 786432 bytes required here.
    ASSERT_GT(whole.size(), 3 * 256 * 1024);
    OutputWindow expected;
    QString error;
    ASSERT_TRUE(expected.decode(whole, layout, &error)) << error.toStdString();
    // Cutting 30 bytes removes the counts, the flag and the statistics, 25 in all, and then the 5
    // bytes of the last allele. The fault therefore names the alleles of entry 12000.
    for (const int cut : {0, 30}) {
        SCOPED_TRACE("cut by " + std::to_string(cut));
        QByteArray bytes = whole.left(whole.size() - cut);
        // QBuffer reads from this array without copying it, so bytes has to outlive the device and
        // stay unchanged while it is read.
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        OutputWindowDecoder decoder(layout);
        QString fault;
        // Succeeds for the cut payload too: reaching the end of the device is no fault in itself,
        // and finish() is what reports the incomplete entry.
        ASSERT_TRUE(decoder.addFrom(&device, &fault)) << fault.toStdString();
        const QList<OutputWindow::Entry> taken = decoder.takeEntries();
        OutputWindow window;
        const bool ok = decoder.finish(&window, &fault);
        if (cut > 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(fault.toStdString(), "output entry 12000 of 12000 is truncated or malformed");
            continue;
        }
        ASSERT_TRUE(ok) << fault.toStdString();
        window.entries = taken + window.entries;
        EXPECT_TRUE(sameEntries(window.entries, expected.entries));
        EXPECT_EQ(window.familyCounts, expected.familyCounts);
    }
}

}  // namespace
