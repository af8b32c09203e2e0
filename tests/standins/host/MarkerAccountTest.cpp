#include "standins/host/MarkerAccount.h"

#include <gtest/gtest.h>

namespace {

// One output sequence per case: T a typed marker, I an imputed one, | the
// start of the next chromosome.
qint64 farImputed(const QByteArray& sequence, int overlap)
{
    MarkerAccount account(true, overlap);
    OutputWindow window;
    int chromosome = 1, pos = 0;
    for (char c : sequence) {
        if (c == '|') {
            ++chromosome;
            continue;
        }
        OutputWindow::Entry entry;
        entry.chrom = QByteArray::number(chromosome);
        entry.pos = ++pos;
        entry.alleles = {"A", "G"};
        entry.imputed = c == 'I';
        window.entries.append(entry);
    }
    account.written(window);
    account.finish();
    return account.counts().imputedFar;
}

TEST(MarkerAccount, ImputedMarkersFartherThanTheOverlapFromEveryTypedMarker)
{
    const struct
    {
        const char* sequence;
        int overlap;
        qint64 far;
    } cases[] = {
        {"TIT", 1, 0},        {"TIIIIT", 1, 2},  {"IIIT", 1, 2}, {"TIII", 1, 2},
        {"III", 5, 3},        {"TII|IIT", 1, 2}, {"TIT", 0, 1},  {"TIIIIIIIIIIT", 3, 4},
        {"IIT|TII|II", 1, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(farImputed(c.sequence, c.overlap), c.far) << c.sequence << " overlap " << c.overlap;
}

TEST(MarkerAccount, AllelesFitAsTheWorkerAlignsThem)
{
    using Alleles = QList<QByteArray>;
    const struct
    {
        Alleles target, reference;
        bool fits;
    } cases[] = {
        {{"A", "G"}, {"A", "G"}, true},
        {{"A", "T"}, {"A", "C", "T"}, true},
        {{"A"}, {"A", "G"}, true},
        {{"A", "T", "C"}, {"A", "T", "C"}, true}, // the same list, though not in ascending order
        {{"G", "A"}, {"A", "G"}, false},          // REF and ALT swapped
        {{"A", "C"}, {"A", "G"}, false},
        {{"A", "T", "C"}, {"A", "C", "T"}, false},
        {{}, {"A"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(allelesFit(c.target, c.reference), c.fits)
            << c.target.join(',').constData() << " against " << c.reference.join(',').constData();
}

TEST(MarkerAccount, WithoutAReferenceEveryTargetRecordNotReturnedWasSetAside)
{
    MarkerAccount account(false, 3000);
    HostRecord record;
    record.chrom = "20";
    record.alleles = {"A", "G"};
    for (int pos : {100, 200, 200, 300}) {
        record.pos = pos;
        account.targetServed(record);
    }
    OutputWindow window;
    for (int pos : {100, 200}) {
        OutputWindow::Entry entry;
        entry.chrom = "20";
        entry.pos = pos;
        entry.alleles = {"A", "G"};
        window.entries.append(entry);
    }
    account.written(window);
    account.finish();
    const MarkerAccount::Counts counts = account.counts();
    EXPECT_EQ(counts.targetRecords, 4);
    EXPECT_EQ(counts.carried, 2);
    EXPECT_EQ(counts.setAside, 2);
    EXPECT_EQ(counts.markersSent, 4);
    EXPECT_EQ(counts.markersReturned, 2);
    EXPECT_TRUE(account.lostData());
}

} // namespace
