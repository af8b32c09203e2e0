// Reading alleles and likelihoods out of packed records: the baseline for
// the engine's inner loops.
#include "impute/io/model/HapPair.h"
#include "impute/io/model/RefRecord.h"
#include "impute/io/model/SampleRegistry.h"
#include "impute/io/model/SplicedGL.h"
#include "impute/io/model/StreamRecord.h"
#include "impute/io/model/TargRecord.h"

#include <benchmark/benchmark.h>

namespace {

// Times reading alleles and genotype likelihoods from packed records, packing a record from a
// stream record, and reading through a spliced view. streamRecord generates repeatable genotypes,
// record packs them into the requested record type, and the benchmark loops sum what they read.
// Each sum goes to DoNotOptimize, without which the compiler could drop the loop. All records are
// built on the one sample set that samples returns.
constexpr int kSamples = 10000;

// Built on the first call and returned by reference afterwards, so the registry lookups happen
// once per process.
const SampleSet& samples()
{
    static const SampleSet set = [] {
        SampleSet s;
        for (int i = 0; i < kSamples; ++i)
            s.add(SampleRegistry::indexOf("bench" + QByteArray::number(i)));
        return s;
    }();
    return set;
}

StreamRecord streamRecord(int nAlleles, int position, bool withMissing)
{
    StreamRecord record;
    record.chrom = "1";
    record.pos = position;
    for (int a = 0; a < nAlleles; ++a)
        record.alleles.append(QByteArray(1, char('A' + a)));
    // Seeding from the position gives each marker its own genotypes, the same on every run. The
    // generator relies on unsigned arithmetic wrapping at 32 bits.
    quint32 state = 12345u + quint32(position);
    for (int s = 0; s < kSamples; ++s) {
        state = state * 1103515245u + 12345u;
        const int a1 = int((state >> 16) % quint32(nAlleles));
        const int a2 = int((state >> 8) % quint32(nAlleles));
        // The top byte runs from 0 to 255 and six of its values are multiples of 50, so about 2.3%
        // of samples are missing. Only the first allele becomes -1; the second keeps its value.
        const bool missing = withMissing && (state >> 24) % 50 == 0;
        record.allele1.append(missing ? -1 : a1);
        record.allele2.append(a2);
        record.phased.append((state >> 4) % 2 == 0);
    }
    return record;
}

// Record must be constructible from a SampleSet and offer fromStreamRecord, as RefRecord and
// TargRecord do.
template <typename Record>
Record record(int nAlleles, int position = 1, bool withMissing = false)
{
    Record r(samples());
    r.fromStreamRecord(streamRecord(nAlleles, position, withMissing));
    return r;
}

void BM_RefRecordAlleles(benchmark::State& state)
{
    const RefRecord r = record<RefRecord>(int(state.range(0)));
    for (auto _ : state) {
        int sum = 0;
        // Haplotypes are indexed across samples, two for each, so one pass reads 20000 alleles.
        for (int h = 0; h < 2 * kSamples; ++h)
            sum += r.allele(h);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kSamples);
}
BENCHMARK(BM_RefRecordAlleles)->Arg(2)->Arg(3)->Arg(5);

void BM_TargRecordAlleles(benchmark::State& state)
{
    const TargRecord r = record<TargRecord>(int(state.range(0)), 1, true);
    for (auto _ : state) {
        int sum = 0;
        for (int h = 0; h < 2 * kSamples; ++h)
            sum += r.allele(h);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kSamples);
}
BENCHMARK(BM_TargRecordAlleles)->Arg(2)->Arg(3)->Arg(5);

void BM_TargRecordGl(benchmark::State& state)
{
    const TargRecord r = record<TargRecord>(2, 1, true);
    for (auto _ : state) {
        float sum = 0;
        for (int s = 0; s < kSamples; ++s)
            sum += r.gl(s, 0, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_TargRecordGl);

void BM_FromStreamRecord(benchmark::State& state)
{
    const StreamRecord stream = streamRecord(2, 1, true);
    for (auto _ : state) {
        // The record is constructed inside the loop, so its setup and destruction are timed along
        // with the packing. The stream record is made once outside.
        TargRecord r(samples());
        r.fromStreamRecord(stream);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_FromStreamRecord);

// gl over every marker, sample and genotype of a biallelic window of 100
// markers with 20 carried markers spliced in front; forward and reversed.
void BM_SplicedGlWindow(benchmark::State& state)
{
    constexpr int kMarkers = 100, kCarried = 20;
    QList<TargRecord> records;
    for (int m = 0; m < kMarkers; ++m)
        records.append(record<TargRecord>(2, m + 1, true));
    const SplicedGL view(samples(), records);
    QList<Marker> carriedMarkers;
    // The carried markers are the first 20 of the window itself, so the spliced part describes
    // markers that the records also hold.
    for (int m = 0; m < kCarried; ++m)
        carriedMarkers.append(records[m]);
    const MarkerList carriedList(carriedMarkers);
    QList<HapPair> pairs;
    QList<int> codes;
    // Both haplotypes of every sample get these codes, so carried genotypes are homozygous: 0/0 at
    // marker 2 and 1/1 at marker 3.
    for (int m = 0; m < kCarried; ++m)
        codes.append(m % 2);
    for (int s = 0; s < kSamples; ++s)
        pairs.append(HapPair(carriedList, samples(), s, codes, codes));
    const SplicedGL spliced(SampleHapPairs(samples(), pairs, false), view);
    // The argument selects the direction: 0 reads the view forward, 1 reversed.
    const SplicedGL oriented(spliced, state.range(0) != 0);
    for (auto _ : state) {
        float sum = 0;
        for (int m = 0; m < kMarkers; ++m)
            for (int s = 0; s < kSamples; ++s)
                for (int a1 = 0; a1 < 2; ++a1)
                    for (int a2 = 0; a2 < 2; ++a2)
                        sum += oriented.gl(m, s, a1, a2);
        benchmark::DoNotOptimize(sum);
    }
    // Four ordered allele pairs for each sample and marker make 4,000,000 reads per iteration.
    state.SetItemsProcessed(state.iterations() * kMarkers * kSamples * 4);
}
BENCHMARK(BM_SplicedGlWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
