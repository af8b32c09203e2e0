/*
 * Checks how the target records of one position are ordered and merged against the reference's
 * allele lists, and how merged calls are split back. Short texts are turned into records,
 * settleSite arranges them, and the result is turned back into text that a table can hold. The
 * same result goes to workerMatches, which counts the target records that find a partner. Calls
 * are followed both ways: into a merged record, and through splitCalls back to the alleles of one
 * original.
 */
#include "standins/host/SiteSettlement.h"

#include <gtest/gtest.h>

// The target records of one position, served so that the worker's one pass
// over the reference records there matches each that can be matched.
namespace {

// The order is kept and the first allele is the REF, so a call's number is an index into this
// list: in "A,C,G" a 2 means G.
AlleleList alleles(const char* text)
{
    AlleleList list;
    for (const QByteArray& allele : QByteArray(text).split(','))
        list.append(allele);
    return list;
}

// Genotypes as "0|1,1/0,./.": phased with '|'.
HostRecord record(const char* id, const char* allelesText, const char* calls)
{
    // Chromosome and position are fixed, because settling concerns records that share one
    // position.
    HostRecord r;
    r.chrom = "20";
    r.pos = 1235305;
    r.id = id;
    r.alleles = alleles(allelesText);
    for (const QByteArray& call : QByteArray(calls).split(',')) {
        const bool phased = call.contains('|');
        const QList<QByteArray> two = call.split(phased ? '|' : '/');
        // A missing allele is stored as -1: "1/." gives 1 and -1, unphased. Each call must have
        // two alleles, as both parts are read without a check.
        r.allele1.append(two.at(0) == "." ? -1 : two.at(0).toInt());
        r.allele2.append(two.at(1) == "." ? -1 : two.at(1).toInt());
        r.phased.append(phased);
    }
    return r;
}

// Gives one text per served record: the IDs of the originals joined by '+', then the alleles
// served. "c+d=A,C,G" is thus two target records merged into one.
QStringList served(const QList<ServedTarget>& list)
{
    QStringList text;
    for (const ServedTarget& s : list) {
        QStringList ids;
        for (const HostRecord& o : s.originals)
            ids.append(QString::fromUtf8(o.id));
        text.append(ids.join('+') + "=" + QString::fromUtf8(s.record.alleles.join(',')));
    }
    return text;
}

TEST(SiteSettlement, ServesTheRecordsOfOnePositionSoThatTheWorkerMatchesThem)
{
    const HostRecord gt = record("a", "G,T", "0/1,0/0");
    const HostRecord ggt = record("b", "G,GT", "0/0,1/1");
    const HostRecord ac = record("c", "A,C", "0|1,0|0,1|0");
    const HostRecord ag = record("d", "A,G", "0|0,1|1,0|0");
    const HostRecord ax = record("x", "A,CC", "0|0,0|0,0|0");
    const struct
    {
        const char* name;
        QList<HostRecord> target;
        QList<AlleleList> reference;
        QStringList served;
        int matched; // of the target records, by the worker's rule
    } cases[] = {
        {"the reference's order", {gt, ggt}, {alleles("G,T"), alleles("G,GT")}, {"a=G,T", "b=G,GT"}, 2},
        {"sorted otherwise, as bcftools sort may", {ggt, gt}, {alleles("G,T"), alleles("G,GT")},
         {"a=G,T", "b=G,GT"}, 2},
        {"split against a merged record", {ac, ag}, {alleles("A,C,G")}, {"c+d=A,C,G"}, 2},
        {"split in another order against a merged record", {ag, ac}, {alleles("A,C,G")}, {"d+c=A,C,G"}, 2},
        {"split, merged record's ALTs in another order", {ac, ag}, {alleles("A,G,C")}, {"c+d=A,G,C"}, 2},
        {"one fitting nothing comes last", {ax, ac}, {alleles("A,C")}, {"c=A,C", "x=A,CC"}, 1},
        {"one record, two reference records", {ggt}, {alleles("G,T"), alleles("G,GT")}, {"b=G,GT"}, 1},
        {"no reference record", {gt, ggt}, {}, {"a=G,T", "b=G,GT"}, 0},
        {"split with a REF written shorter, as at 20:1029573", {record("s", "T,C", "0|1,0|0,0|0"),
                                                                 record("i", "TG,T", "0|0,1|0,0|0")},
         {alleles("TG,CG,T")}, {"s+i=TG,CG,T"}, 2},
        {"a split record and a record of its own", {ac, ag, ax}, {alleles("A,C,G"), alleles("A,CC")},
         {"c+d=A,C,G", "x=A,CC"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ServedTarget> settled = settleSite(c.target, c.reference);
        EXPECT_EQ(served(settled), c.served);
        // Matches are counted in target records, not in served ones: the single "c+d=A,C,G" counts
        // 2, and the record x that fits no reference adds nothing.
        EXPECT_EQ(workerMatches(settled, c.reference), c.matched);
    }
}

TEST(SiteSettlement, MergesSplitCallsAndSplitsThemBack)
{
    // Phased slot by slot; unphased by their ALT alleles; missing stays missing.
    const HostRecord ac = record("c", "A,C", "0|1,1|0,0/1,./.,0|0");
    const HostRecord ag = record("d", "A,G", "1|0,0|0,0/1,./.,0|1");
    const QList<ServedTarget> settled = settleSite({ac, ag}, {alleles("A,C,G")});
    ASSERT_EQ(settled.size(), 1);
    const HostRecord& merged = settled.first().record;
    // In A,C,G, C is 1 and G is 2. The first sample has C in its second slot and G in its first,
    // which gives 2|1. The third is 0/1 in both records, with no slots to keep, and becomes 1/2.
    EXPECT_EQ(merged.allele1, (QVector<int>{2, 1, 1, -1, 0}));
    EXPECT_EQ(merged.allele2, (QVector<int>{1, 0, 2, -1, 2}));
    EXPECT_EQ(merged.phased, (QVector<bool>{true, true, false, false, true}));
    const AlleleList acg = alleles("A,C,G");
    // Each allele is looked up by its text: G is not in A,C, so the 2 reads as 0. The third
    // sample's 0/1 comes back as 1/0, the same genotype since it is unphased.
    EXPECT_EQ(splitCalls(merged.allele1, acg, ac.alleles), (QVector<int>{0, 1, 1, -1, 0}));
    EXPECT_EQ(splitCalls(merged.allele2, acg, ag.alleles), (QVector<int>{0, 0, 1, -1, 1}));
    // An allele of the merged record that a split one lacks reads as its REF.
    EXPECT_EQ(splitCalls({3, 0}, alleles("A,C,G,T"), ac.alleles), (QVector<int>{0, 0}));

    // With a REF of different length, alleles are compared after allowing for the shared end: TG
    // to CG is the same change as T to C, so 1 stays 1. The deletion T is not among T,C and reads
    // as 0.
    EXPECT_EQ(splitCalls({1, 2, 0}, alleles("TG,CG,T"), alleles("T,C")), (QVector<int>{1, 0, 0}));

    // Two ALT alleles on one haplotype cannot be one record: served as read.
    const HostRecord clash = record("e", "A,G", "0|1,0|0,0/0,./.,0|0");
    // The first sample is 0|1 in both records, which would put C and G into the same slot. One
    // such sample keeps the two records apart for the others as well.
    const QList<ServedTarget> asRead = settleSite({ac, clash}, {alleles("A,C,G")});
    EXPECT_EQ(served(asRead), (QStringList{"c=A,C", "e=A,G"}));
}

} // namespace
