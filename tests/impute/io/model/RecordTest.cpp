/*
 * Fills reference and target marker records from stream records built in memory and reads them
 * back through the accessors. Calls from callsFor or a literal list go through streamRecord into
 * fromStreamRecord, and the same Call entries serve as the expected values. Samples are positions
 * in a SampleSet, and -1 stands for a missing allele. The Mendelian tests add a FamilyTable: the
 * record must be filled before checkMendel, which changes the record and leaves offspring
 * positions in the table's pending list until countPendingErrors turns them into counts.
 */
#include "tests/impute/io/GenotypeFixtures.h"

#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/RefRecord.h"
#include "impute/io/model/TargRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds a repeatable pattern in which the two alleles of a sample often differ and phase
// alternates, so swapped haplotypes show up. Codes stay in 0 to nAlleles - 1: sample 2 with 4
// alleles gets 15 % 4 = 3 and 6 % 4 = 2, phased. nAlleles must not be 0.
QList<Call> callsFor(int nSamples, int nAlleles)
{
    QList<Call> calls;
    for (int s = 0; s < nSamples; ++s)
        calls.append({(s * 7 + 1) % nAlleles, (s * 3) % nAlleles, s % 2 == 0});
    return calls;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot stand in a function
// that has a result. A failed fill is reported and the caller still gets the record.
TargRecord targRecord(const SampleSet& samples, const QList<Call>& calls, int nAlleles = 2)
{
    TargRecord record(samples);
    QString error;
    EXPECT_TRUE(record.fromStreamRecord(streamRecord(alleleNames(nAlleles), calls), &error))
        << error.toStdString();
    return record;
}

}  // namespace

TEST(RefRecord, AllelesReadBackForEveryWidth)
{
    const SampleSet samples = makeSamples("ref", 37);
    // The counts sit on both sides of powers of two, such as 2 and 3 or 4 and 5, since the bit
    // width of a code depends on the allele count.
    for (int nAlleles : {1, 2, 3, 4, 5, 9, 300}) {
        const QList<Call> calls = callsFor(samples.size(), nAlleles);
        RefRecord record(samples);
        QString error;
        ASSERT_TRUE(record.fromStreamRecord(streamRecord(alleleNames(nAlleles), calls, 77, "chr2"), &error))
            << error.toStdString();
        EXPECT_EQ(record.nAlleles(), nAlleles);
        EXPECT_EQ(record.chromosome(), ChromosomeRegistry::lookup("chr2"));
        EXPECT_EQ(record.position(), 77);
        const int width = Marker::bitsForAlleles(nAlleles);
        for (int s = 0; s < samples.size(); ++s) {
            // The engine reads the packed codes in place.
            EXPECT_EQ(readBitField(record.allele1Bits(), s * width, width), calls[s].a1) << nAlleles << " " << s;
            EXPECT_EQ(readBitField(record.allele2Bits(), s * width, width), calls[s].a2) << nAlleles << " " << s;
            EXPECT_EQ(record.allele1(s), calls[s].a1) << nAlleles << " " << s;
            EXPECT_EQ(record.allele2(s), calls[s].a2) << nAlleles << " " << s;
            // Haplotype numbers interleave the two alleles: sample 3 owns haplotypes 6 and 7.
            EXPECT_EQ(record.allele(2 * s), calls[s].a1);
            EXPECT_EQ(record.allele(2 * s + 1), calls[s].a2);
            EXPECT_EQ(record.gl(s, calls[s].a1, calls[s].a2), 1.0f);
        }
        // A record is a Marker.
        const Marker marker = record;
        EXPECT_EQ(marker.nAlleles(), nAlleles);
    }
    // The most alleles a record can hold: their genotype count still fits.
    RefRecord widest(samples);
    ASSERT_TRUE(widest.fromStreamRecord(streamRecord(alleleNames(65535), callsFor(samples.size(), 65535))));
    // n alleles give n * (n + 1) / 2 unordered genotypes: 65535 * 65536 / 2 = 2147450880, just
    // under the int limit of 2147483647. One more allele would give 2147516416 and overflow.
    EXPECT_EQ(widest.genotypeCount(), 2147450880);
    RefRecord single(samples);
    ASSERT_TRUE(single.fromStreamRecord(streamRecord({"A"}, callsFor(samples.size(), 1))));
    EXPECT_EQ(single.gl(3, 0, 0), 1.0f);
    EXPECT_EQ(single.gl(3, 0, 1), 0.0f);
}

TEST(RefRecord, SingleBaseAlleleListsAreSharedAndKeepTheirValue)
{
    const SampleSet samples = makeSamples("shared", 3);
    // Each record decodes a list of its own, as from the host: equal lists
    // are shared only through the cache.
    auto recordOf = [&samples](const QList<QByteArray>& alleles) {
        QList<QByteArray> fresh;
        // Passing the size along keeps the allele that is a single zero byte.
        for (const QByteArray& allele : alleles)
            fresh.append(QByteArray(allele.constData(), allele.size()));
        RefRecord record(samples);
        EXPECT_TRUE(record.fromStreamRecord(streamRecord(fresh, callsFor(samples.size(), fresh.size()))));
        return record;
    };
    // Lists a careless key would mix up: order, count, a zero byte, longer alleles.
    const QList<QList<QByteArray>> lists = {
        {"A", "C"}, {"C", "A"}, {"A"}, {"A", QByteArray(1, '\0')}, {"A", "C", "G"},
        {"A", "C", "G", "T"}, {"AC", "G"}, {"A", "C", "G", "T", "N"}, {"*", "T"},
    };
    QList<RefRecord> first;
    // All first records exist before any list is decoded again, so two lists that collide in the
    // cache give a wrong value below. Holding them in first also keeps their lists alive for the
    // sharing check.
    for (const QList<QByteArray>& alleles : lists)
        first.append(recordOf(alleles));
    for (int i = 0; i < lists.size(); ++i) {
        const RefRecord again = recordOf(lists[i]);
        EXPECT_EQ(first[i].alleles(), lists[i]) << i;
        EXPECT_EQ(again.alleles(), lists[i]) << i;
        // Sharing is demanded of lists with at most four alleles of one byte each, the zero byte
        // included. {"AC", "G"} and the five-allele list fall outside and are checked for their
        // value alone.
        const bool singleBases = lists[i].size() <= 4
            && std::all_of(lists[i].begin(), lists[i].end(), [](const QByteArray& a) { return a.size() == 1; });
        if (singleBases) {
            EXPECT_TRUE(again.alleles().isSharedWith(first[i].alleles())) << i;
        }
    }
}

TEST(RefRecord, BadHostDataIsReported)
{
    const SampleSet samples = makeSamples("bad", 3);
    struct Case {
        const char* what;
        StreamRecord record;
        bool target;
        const char* message;
    };
    StreamRecord shortRecord = streamRecord({"A", "C"}, {{0, 1, true}, {1, 1, true}});
    // With two alleles the valid codes are 0 and 1, and -1 means missing, so 2 and -2 are both
    // refused. The reference record also refuses -1, which a target record accepts, as
    // MissingPhaseAndCompleteness shows. The message names the sample at the failing position:
    // bad1 is the second one.
    const QList<Case> cases = {
        {"short", shortRecord, false, "fewer genotypes than the 3 samples"},
        {"short target", shortRecord, true, "fewer genotypes than the 3 samples"},
        {"code too big", streamRecord({"A", "C"}, {{0, 1, true}, {2, 0, true}, {0, 0, true}}), true,
         "allele code 2 for sample bad1 but 2 alleles"},
        {"code below -1", streamRecord({"A", "C"}, {{0, 1, true}, {0, -2, true}, {0, 0, true}}), true,
         "allele code -2"},
        {"missing in reference", streamRecord({"A", "C"}, {{0, 1, true}, {0, 0, true}, {-1, 0, true}}),
         false, "missing allele for sample bad2"},
    };
    for (const Case& c : cases) {
        QString error;
        bool ok;
        if (c.target) {
            TargRecord record(samples);
            ok = record.fromStreamRecord(c.record, &error);
            EXPECT_EQ(record.nAlleles(), 0) << c.what;
        } else {
            RefRecord record(samples);
            ok = record.fromStreamRecord(c.record, &error);
            EXPECT_EQ(record.nAlleles(), 0) << c.what;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(error.contains(c.message)) << c.what << ": " << error.toStdString();
    }
}

// The record only reports: ending the run is the reader's to decide.
TEST(RefRecord, BadHostDataWithoutErrorTextFailsAndTheRunGoesOn)
{
    const SampleSet samples = makeSamples("fatal", 2);
    RefRecord reference(samples);
    // One genotype for two samples, with the error argument left at its default: the failure must
    // still come back as false.
    EXPECT_FALSE(reference.fromStreamRecord(streamRecord({"A", "C"}, {{0, 0, true}})));
    EXPECT_EQ(reference.nAlleles(), 0);
    TargRecord target(samples);
    EXPECT_FALSE(target.fromStreamRecord(streamRecord({"A", "C"}, {{0, 0, true}})));
    EXPECT_EQ(target.nAlleles(), 0);
}

TEST(TargRecord, MissingPhaseAndCompleteness)
{
    const SampleSet samples = makeSamples("targ", 3);
    const TargRecord record = targRecord(samples, {{-1, 1, false}, {0, 1, true}, {1, -1, true}});
    EXPECT_FALSE(record.isCompleteAndPhased());
    EXPECT_EQ(record.allele1(0), -1);
    EXPECT_EQ(record.allele2(0), 1);
    EXPECT_EQ(record.allele(5), -1);
    EXPECT_FALSE(record.isPhased(0));
    EXPECT_TRUE(record.isPhased(1));

    EXPECT_TRUE(targRecord(samples, {{0, 1, true}, {1, 1, true}, {0, 0, true}}).isCompleteAndPhased());
    // One unphased sample is enough to clear the flag for the whole record; with no samples at all
    // it holds trivially.
    EXPECT_FALSE(targRecord(samples, {{0, 1, true}, {1, 1, false}, {0, 0, true}}).isCompleteAndPhased());
    EXPECT_TRUE(targRecord(SampleSet(), {}).isCompleteAndPhased());
}

// gl yields 1 when the asked ordered pair is compatible with the call, else 0. A missing allele
// matches whatever is asked, and an unphased call may also match swapped. For -1/1, gl(1, 0) is 1
// because the swapped pair fits, while gl(0, 0) is 0 since the known 1 is not met. For the phased
// -1|1, gl(1, 0) drops to 0, as the second allele must be 1.
TEST(TargRecord, GenotypeLikelihoods)
{
    const SampleSet samples = makeSamples("gl", 1);
    struct Case {
        Call call;
        int a1, a2;
        float gl;
    };
    const QList<Case> cases = {
        {{0, 1, true}, 0, 1, 1.0f},   {{0, 1, true}, 1, 0, 0.0f},   {{0, 1, false}, 0, 1, 1.0f},
        {{0, 1, false}, 1, 0, 1.0f},  {{0, 1, false}, 1, 1, 0.0f},  {{-1, -1, true}, 1, 0, 1.0f},
        {{-1, 1, false}, 1, 0, 1.0f}, {{-1, 1, false}, 0, 1, 1.0f}, {{-1, 1, false}, 0, 0, 0.0f},
        {{-1, 1, true}, 1, 0, 0.0f},  {{-1, 1, true}, 0, 1, 1.0f},  {{1, -1, true}, 1, 0, 1.0f},
        {{1, -1, true}, 0, 1, 0.0f},  {{1, -1, false}, 0, 1, 1.0f},
    };
    for (const Case& c : cases) {
        const TargRecord record = targRecord(samples, {c.call});
        EXPECT_EQ(record.gl(0, c.a1, c.a2), c.gl)
            << c.call.a1 << "," << c.call.a2 << (c.call.phased ? "|" : "/") << " gl(" << c.a1 << ","
            << c.a2 << ")";
    }
}

namespace {

// Positions 0 father, 1 mother, 2 trio child, 3 duo child of the father.
FamilyTable family()
{
    SampleSet set;
    // Parents are passed as registry indices, not as positions in the set, and -1 means no known
    // parent.
    set.addWithParents(SampleRegistry::indexOf("mendel-F"), -1, -1);
    set.addWithParents(SampleRegistry::indexOf("mendel-M"), -1, -1);
    set.addWithParents(SampleRegistry::indexOf("mendel-C"), SampleRegistry::indexOf("mendel-F"),
                       SampleRegistry::indexOf("mendel-M"));
    set.addWithParents(SampleRegistry::indexOf("mendel-D"), SampleRegistry::indexOf("mendel-F"), -1);
    return FamilyTable(set, true);
}

}  // namespace

// In the inconsistent trio the parents are 0/0 and 1/1, so a 1/1 child lacks the father's 0:
// position 2 becomes pending, and the child and both parents turn to -1. In the inconsistent duo,
// child 1/1 shares no allele with father 0/0, so positions 0 and 3 are blanked. With a
// half-missing father, no error is raised. Allele order within a child does not matter.
TEST(TargRecord, MendelianCheck)
{
    struct Case {
        const char* what;
        QList<Call> calls;  // father, mother, trio child, duo child
        QList<int> pending;
        QList<int> setMissing;
    };
    // The missing alleles in these rows are first alleles of the father or the trio child, and all
    // calls are phased; the completeness expectation in the loop relies on both.
    const QList<Case> cases = {
        {"all consistent", {{0, 0, true}, {1, 1, true}, {0, 1, true}, {0, 1, true}}, {}, {}},
        {"trio child either order", {{0, 0, true}, {1, 1, true}, {1, 0, true}, {0, 0, true}}, {}, {}},
        {"trio inconsistent", {{0, 0, true}, {1, 1, true}, {1, 1, true}, {0, 1, true}}, {2}, {0, 1, 2}},
        {"trio child missing allele", {{0, 0, true}, {1, 1, true}, {-1, 0, true}, {0, 0, true}}, {}, {}},
        {"duo inconsistent", {{0, 0, true}, {0, 1, true}, {0, 1, true}, {1, 1, true}}, {3}, {0, 3}},
        {"duo parent missing", {{-1, 0, true}, {0, 1, true}, {0, 1, true}, {1, 1, true}}, {}, {}},
    };
    for (const Case& c : cases) {
        // A new table per case, because pending errors and counts build up in it.
        FamilyTable table = family();
        TargRecord record(table.samples());
        ASSERT_TRUE(record.fromStreamRecord(streamRecord({"A", "C"}, c.calls)));
        record.checkMendel(table);
        EXPECT_EQ(table.pendingErrors(), c.pending) << c.what;
        for (int s = 0; s < 4; ++s) {
            // Every duo and trio member loses its phase, consistent or not.
            EXPECT_FALSE(record.isPhased(s)) << c.what << " " << s;
            const bool missing = c.setMissing.contains(s);
            if (missing) {
                EXPECT_EQ(record.allele1(s), -1) << c.what << " " << s;
                EXPECT_EQ(record.allele2(s), -1) << c.what << " " << s;
            } else {
                EXPECT_EQ(record.allele1(s), c.calls[s].a1) << c.what << " " << s;
                EXPECT_EQ(record.allele2(s), c.calls[s].a2) << c.what << " " << s;
            }
        }
        // The flag keeps its value from filling.
        EXPECT_EQ(record.isCompleteAndPhased(), c.calls[0].a1 >= 0 && c.calls[2].a1 >= 0) << c.what;
        table.countPendingErrors();
        EXPECT_EQ(table.mendelErrors().value(2), c.pending.contains(2) ? 1 : 0) << c.what;
    }
}

TEST(TargRecord, CopiesKeepTheirValueAcrossTheCheck)
{
    FamilyTable table = family();
    TargRecord record(table.samples());
    ASSERT_TRUE(record.fromStreamRecord(streamRecord({"A", "C"}, {{0, 0, true}, {0, 1, true}, {0, 1, true}, {1, 1, true}})));
    // The copy is taken before checkMendel blanks father and duo child for the conflict of 0/0
    // with 1/1. Were the alleles still shared afterwards, the change would show through in before.
    const TargRecord before = record;
    record.checkMendel(table);
    EXPECT_EQ(record.allele1(3), -1);
    EXPECT_EQ(before.allele1(3), 1);
    EXPECT_TRUE(before.isPhased(3));
}
