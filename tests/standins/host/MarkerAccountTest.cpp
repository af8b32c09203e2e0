/*
 * Feeds MarkerAccount by hand with served records and output windows and checks the totals it
 * reaches, with no host or worker process involved. A case hands over target and reference records
 * first, then the written window, then calls finish(), and only after that reads the counts,
 * lostData() or the warnings. The cases cover distance to typed markers, allele matching, and the
 * cause given for a record that does not come back.
 */
#include "standins/host/MarkerAccount.h"

#include <gtest/gtest.h>

namespace {

// One output sequence per case: T a typed marker, I an imputed one, | the
// start of the next chromosome.
qint64 farImputed(const QByteArray& sequence, int overlap)
{
    // No record is served here: the far count rests on the imputed flags and the order of the
    // written entries.
    MarkerAccount account(true, overlap);
    OutputWindow window;
    int chromosome = 1, pos = 0;
    for (char c : sequence) {
        // The separator adds no entry and leaves pos running on, so only the chromosome name marks
        // the break.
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
    // An imputed marker at the end of the sequence could still have been followed by a typed one,
    // so its distance is settled only once the input is known to be over.
    account.finish();
    return account.counts().imputedFar;
}

TEST(MarkerAccount, ImputedMarkersFartherThanTheOverlapFromEveryTypedMarker)
{
    // Distance is counted in markers to the nearest typed one on the same chromosome, and must
    // exceed the overlap to be far. In TIIIIT with overlap 1 the imputed markers lie 1, 2, 2 and 1
    // away, so two are far. With no typed marker on the chromosome all are far, whatever the
    // overlap: III with 5 gives 3. With overlap 0 even a direct neighbour is far.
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
    // A target may carry fewer alleles than the reference, as A,T does against A,C,T, or REF
    // alone. REF has to agree, and the same ALT alleles in another order do not fit. An empty
    // target list fits nothing.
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
    // Position 200 is served twice to show that records are counted singly and not by position.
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
    // Of four records, 100 and one of the two at 200 come back. The second 200 and 300 are set
    // aside, there being no reference that could explain their absence. The target records
    // themselves count as the markers sent, hence 4 sent and 2 returned.
    EXPECT_EQ(counts.targetRecords, 4);
    EXPECT_EQ(counts.carried, 2);
    EXPECT_EQ(counts.setAside, 2);
    EXPECT_EQ(counts.markersSent, 4);
    EXPECT_EQ(counts.markersReturned, 2);
    EXPECT_TRUE(account.lostData());
}

} // namespace

namespace {

HostRecord site(const QByteArray& chrom, int pos, const QList<QByteArray>& alleles)
{
    HostRecord record;
    record.chrom = chrom;
    record.pos = pos;
    record.alleles = alleles;
    return record;
}

// The reference's alleles at a target record's position are kept from the
// one reading, whichever panel the worker reads ahead.
TEST(MarkerAccount, TargetRecordsNotCarriedAreSortedByCauseFromTheRecordsServed)
{
    using Alleles = QList<QByteArray>;
    const QList<HostRecord> target = {
        site("20", 100, {"A", "G"}),      // carried
        site("20", 200, {"A", "G"}),      // no reference marker there
        site("20", 300, {"A", "T"}),      // the reference has A>C
        site("20", 400, {"A", "G", "C"}), // the reference has A>C,G
        site("20", 500, {"A", "G"}),      // kept unchanged: the reference has A>C
        site("21", 10, {"C", "T"}),       // a chromosome the reference lacks, kept
    };
    const QList<HostRecord> reference = {
        site("20", 100, {"A", "G"}), site("20", 150, {"C", "T"}), site("20", 300, {"A", "C"}),
        site("20", 400, {"A", "C", "G"}), site("20", 500, {"A", "C"}),
    };
    // Both serving orders must give the same counts. With the target first, a record's cause
    // cannot be known until the reference has been served, so the decision has to wait. With the
    // reference first, its alleles have to be remembered.
    for (const bool referenceFirst : {true, false}) {
        SCOPED_TRACE(referenceFirst ? "reference served first" : "target served first");
        MarkerAccount account(true, 3000);
        if (referenceFirst)
            for (const HostRecord& record : reference)
                account.referenceServed(record);
        for (const HostRecord& record : target)
            account.targetServed(record);
        account.targetEnded();
        if (!referenceFirst)
            for (const HostRecord& record : reference)
                account.referenceServed(record);
        account.referenceEnded();
        OutputWindow window;
        // All reference markers come back. Only the one at 100 is typed, as it alone has a target
        // record whose alleles fit.
        for (const HostRecord& record : reference) {
            OutputWindow::Entry entry;
            entry.chrom = record.chrom;
            entry.pos = record.pos;
            entry.alleles = record.alleles;
            entry.imputed = record.pos != 100;
            window.entries.append(entry);
        }
        // The last two target records return as target-only entries. The one at 500 shares its
        // position with a reference entry, so the flag is what tells them apart.
        for (const HostRecord& record : {target.at(4), target.at(5)}) {
            OutputWindow::Entry entry;
            entry.chrom = record.chrom;
            entry.pos = record.pos;
            entry.alleles = record.alleles;
            entry.targetOnly = true;
            window.entries.append(entry);
        }
        account.written(window);
        account.finish();
        const MarkerAccount::Counts counts = account.counts();
        // The six records add up as 3 carried (100, 500 and 21:10), 1 without a reference marker
        // (200) and 2 with other alleles (300 and 400). The one at 400 is also the reordered one,
        // so that count is part of the mismatches and is not added to them.
        EXPECT_EQ(counts.carried, 3);
        EXPECT_EQ(counts.keptMismatchedAlleles, 1);
        EXPECT_EQ(counts.keptWithoutReferenceMarker, 1);
        EXPECT_EQ(counts.withoutReferenceMarker, 1);
        EXPECT_EQ(counts.mismatchedAlleles, 2);
        EXPECT_EQ(counts.reorderedAlleles, 1);
        EXPECT_EQ(counts.setAside, 0);
        // Listed although its only record was kept, so the list describes the reference and not
        // what was lost.
        EXPECT_EQ(counts.chromosomesNotInReference, QStringList{"21"});
        EXPECT_TRUE(account.lostData());
    }
}

TEST(MarkerAccount, WithoutImputingTheReferenceMarkersNotReturnedAreNoLoss)
{
    // The reference marker at 200 never comes back, while the only target record does. That is a
    // loss when imputing, where the marker should have been filled in. Otherwise the output is
    // expected to hold target markers only, and there is nothing to warn about.
    for (const bool imputing : {true, false}) {
        MarkerAccount account(true, 3000, imputing);
        account.referenceServed(site("20", 100, {"A", "G"}));
        account.referenceServed(site("20", 200, {"A", "G"}));
        account.targetServed(site("20", 100, {"A", "G"}));
        OutputWindow window;
        OutputWindow::Entry entry;
        entry.chrom = "20";
        entry.pos = 100;
        entry.alleles = {"A", "G"};
        window.entries.append(entry);
        account.written(window);
        account.finish();
        EXPECT_EQ(account.lostData(), imputing);
        EXPECT_EQ(account.warnings(false).isEmpty(), !imputing);
    }
}

} // namespace
