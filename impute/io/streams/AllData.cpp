/*
 * Moves a window along the reference panel and lines the target records up with it. Each step
 * drops what lies before the overlap, shifts the stored indices to match, then merges new target
 * records into the reference markers by position and alleles. m_targetToRef links the two sides:
 * entry i is the reference marker of target marker i, in ascending order. Target records without a
 * reference marker are held at a reference index, and records of a chromosome the reference may
 * still reach are set aside. nextWindow() must run before setupWindow(), which copies the results
 * out.
 */
#include "impute/io/streams/AllData.h"

#include "impute/io/host/ControlLines.h"
#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/model/HapPairsFromGL.h"
#include "impute/io/model/StreamRecord.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/streams/ImputeOpts.h"
#include "impute/io/streams/RefDataReader.h"
#include "impute/io/streams/TargDataReader.h"

#include <algorithm>

bool AllData::hasNextWindow(const TargDataReader&, const RefDataReader& reference) const
{
    // The reference alone drives the windows; target records that remain do not start another one.
    return reference.hasNext();
}

void AllData::nextWindow(int overlapCount, int windowSize, TargDataReader& target,
                         RefDataReader& reference, FamilyTable& families)
{
    const int before = reference.nRecords();
    reference.keepLast(overlapCount);
    // Counted between the two calls: before - kept is the number of markers dropped at the front,
    // and kept is the index of the first new one.
    const int kept = reference.nRecords();
    reference.advanceWindow(windowSize);
    m_overlapCount = overlapCount;
    m_refPairs = RefHapPairs(reference.samples(), reference.windowRecords(), reference.markers());
    trimTarget(target, before - kept);
    // Needs the trimmed indices and the new reference markers, and fills m_targetToRef for the two
    // steps after it.
    alignTarget(target, kept, reference.markers(), !reference.hasNext(), families);
    m_refPairsOnTarget = hapPairsFromGL(target.markers(), m_refPairs, m_targetToRef);
    m_gl = SplicedGL(target.samples(), target.windowRecords(), target.markers());
    ++m_windowCount;
}

void AllData::trimTarget(TargDataReader& target, int d)
{
    // Finds the first target marker that survives. If three reference markers are dropped and the
    // indices are {1, 3, 6}, j is 1 and the list becomes {0, 3}.
    const int j = int(std::lower_bound(m_targetToRef.begin(), m_targetToRef.end(), d)
                      - m_targetToRef.begin());
    target.windowRecords() = target.windowRecords().mid(j);
    // What is left after the cut is exactly the overlap with the previous window.
    target.overlapRecords() = target.windowRecords();
    QList<int> shifted;
    shifted.reserve(m_targetToRef.size() - j);
    for (int i = j; i < m_targetToRef.size(); ++i)
        shifted.append(m_targetToRef.at(i) - d);
    m_targetToRef = shifted;

    QList<int> held;
    // Held positions are reference indices too and shift by the same amount; those before the cut
    // are dropped.
    for (int position : qAsConst(target.heldPositions()))
        if (position >= d)
            held.append(position - d);
    target.heldPositions() = held;
}

void AllData::alignTarget(TargDataReader& target, int k, const MarkerList& reference,
                          bool referenceEnds, FamilyTable& families)
{
    const int nR = reference.nMarkers();
    // Without reference markers there is nothing to match, but the target's marker list must still
    // follow its trimmed records.
    if (nR == 0) {
        target.rebuildMarkers();
        return;
    }
    const int c0 = reference.marker(0).chromosome();
    // A change of chromosome marks the previous one as done, so that its late target records are
    // held rather than set aside. The first window has no previous chromosome to mark.
    if (c0 != m_refChromosome) {
        if (m_refChromosome >= 0)
            m_refChromosomesDone.insert(m_refChromosome);
        m_refChromosome = c0;
    }

    // Set-aside records the reference has passed by, or never reaches.
    const QList<int> order = m_setAsideOrder;
    // Walks a copy because the loop removes entries from m_setAsideOrder.
    for (int chromosome : order) {
        if (chromosome == c0
            || !(referenceEnds || m_refChromosomesDone.contains(chromosome)))
            continue;
        // All of them get index k, right behind the overlap, in the order in which they were read.
        while (!m_setAside.value(chromosome).isEmpty())
            holdSetAside(target, chromosome, k);
        m_setAside.remove(chromosome);
        m_setAsideOrder.removeAll(chromosome);
    }

    // Records ahead of this chromosome in the target.
    while (target.hasNextRecord()) {
        const TargRecord record = target.nextRecord();
        const int chromosome = record.chromosome();
        // Noted before the break below, so that later calls know the target has reached this
        // chromosome.
        m_targetChromosomesSeen.insert(chromosome);
        if (chromosome == c0)
            break;
        // Held when the reference can no longer supply this chromosome: it is done, or the
        // reference ends here while the target has yet to reach the current one.
        if (m_refChromosomesDone.contains(chromosome)
            || (referenceEnds && !m_targetChromosomesSeen.contains(c0))) {
            hold(target, -1, k, families);
        } else if (m_targetChromosomesSeen.contains(c0) || m_setAside.contains(c0)) {
            break;  // the target is done with this chromosome: the record waits
        } else {
            if (!m_setAside.contains(chromosome))
                m_setAsideOrder.append(chromosome);
            // The reference may still come to this chromosome, so the record is queued and the
            // reader moves on in search of the current one.
            m_setAside[chromosome].append(record);
            target.advance(families);
        }
    }

    // Starts behind the overlap, whose markers were already matched in the previous window.
    int b = k;
    while (hasNextRecord(target, c0)) {
        const TargRecord record = nextRecord(target, c0);
        if (record.chromosome() != c0)
            break;
        const int p = record.position();
        // b only moves forward, so both sides must be sorted by position within the chromosome.
        while (b < nR && reference.marker(b).position() < p)
            ++b;
        int best = -1;
        int bestScore = 0;
        int runEnd = b;
        for (; runEnd < nR && reference.marker(runEnd).position() == p; ++runEnd) {
            const int score = record.alleleMatchScore(reference.marker(runEnd));
            // Several reference markers can share a position. The best allele match wins and a tie
            // goes to the later one: scores 2, 3, 3 from index 10 give best = 12. A score of 0 is
            // no match.
            if (score > 0 && score >= bestScore) {
                best = runEnd;
                bestScore = score;
            }
        }
        if (best < 0) {
            if (b >= nR)
                break;  // beyond this window
            // b is the first reference marker at or after the record: with markers at 100 and 200,
            // a record at 150 is held at the index of 200.
            hold(target, c0, b, families);
            b = runEnd;
            continue;
        }
        const Marker matched = reference.marker(best);
        // A matched record must use the reference's allele codes, so it is recoded unless it
        // already describes the same marker.
        target.windowRecords().append(record.sameAs(matched) ? record : recodedTo(record, matched));
        m_targetToRef.append(best);
        // Stepping past the match uses each reference marker at most once and keeps m_targetToRef
        // strictly ascending, which the binary searches on it need.
        b = best + 1;
        advance(target, c0, families);
    }
    // Comes last because the marker list has to reflect all records appended above.
    target.rebuildMarkers();
}

void AllData::setupWindow(WindowData& window, const ImputeOpts& options,
                          const SampleHapPairs& carried, TargDataReader& target,
                          RefDataReader& reference, FamilyTable&)
{
    setupCommon(window, carried);
    window.overlapStart = nextOverlapStart(options.overlap(), reference);
    // Output ends halfway into the overlap: 100 reference records with an overlap start of 80 give
    // 90.
    window.overlapMidpoint = (reference.nRecords() + window.overlapStart) / 2;

    auto firstAtLeast = [](const QList<int>& list, int value) {
        return int(std::lower_bound(list.begin(), list.end(), value) - list.begin());
    };
    // Turns reference indices into target indices. With m_targetToRef {10, 85, 95}, an overlap
    // start of 80 and a midpoint of 90, the overlap begins at target marker 1 and the output ends
    // before marker 2.
    window.targetOverlapStart = firstAtLeast(m_targetToRef, window.overlapStart);
    window.outputEnd = firstAtLeast(m_targetToRef, window.overlapMidpoint);

    const QList<int>& held = target.heldPositions();
    window.heldEnd = firstAtLeast(held, window.overlapMidpoint);
    // Capped at heldEnd so that the range is empty, not inverted, when the output start lies past
    // the last held record to write.
    window.heldStart = qMin(firstAtLeast(held, window.halfIncomingOverlap), window.heldEnd);

    window.refSamples = reference.samples();
    window.refSampleCount = reference.samples().size();
    window.targetSamples = target.samples();
    window.allSamples = buildAllSamples(target.samples(), reference.samples());
    window.windowMarkers = reference.markers();
    window.targetMarkers = target.markers();
    window.markerIndices = m_targetToRef;
    window.refPairList = m_refPairsOnTarget;
    window.refPairs = m_refPairs;
    // Reorders the pairs by reference sample position, so that they can be indexed like the other
    // reference arrays.
    window.refPairsOnTarget = SampleHapPairs(reference.samples(), m_refPairsOnTarget, false);
}

QList<Marker> AllData::takeLeftoverRecords()
{
    QList<Marker> leftover;
    // Follows the order in which the chromosomes were first set aside, and within each the reading
    // order. The queues are emptied afterwards, so a second call returns nothing.
    for (int chromosome : qAsConst(m_setAsideOrder))
        for (const TargRecord& record : m_setAside.value(chromosome))
            leftover.append(record);
    m_setAside.clear();
    m_setAsideOrder.clear();
    return leftover;
}

const SampleSet& AllData::buildAllSamples(const SampleSet& target, const SampleSet& reference)
{
    // Built from the sets of the first call, and later arguments are ignored. Sets compare equal
    // only when they share data, so each window has to get the same one.
    if (!m_allSamplesBuilt) {
        for (int s : target.samples())
            m_allSamples.add(s);
        for (int s : reference.samples())
            m_allSamples.add(s);
        m_allSamplesBuilt = true;
    }
    return m_allSamples;
}

bool AllData::hasNextRecord(const TargDataReader& target, int chromosome) const
{
    return !m_setAside.value(chromosome).isEmpty() || target.hasNextRecord();
}

TargRecord AllData::nextRecord(const TargDataReader& target, int chromosome) const
{
    const auto it = m_setAside.constFind(chromosome);
    // Set-aside records were read earlier and come before the reader's current one. This only
    // looks at the record; advance() consumes it.
    if (it != m_setAside.constEnd() && !it->isEmpty())
        return it->first();
    return target.nextRecord();
}

void AllData::advance(TargDataReader& target, int chromosome, FamilyTable& families)
{
    const auto it = m_setAside.find(chromosome);
    // Chooses its source by the same test as nextRecord(), so what is consumed is the record just
    // looked at.
    if (it == m_setAside.end() || it->isEmpty()) {
        target.advance(families);
        return;
    }
    it->removeFirst();
    // An emptied queue leaves the map and the order list together, which keeps the two in step.
    if (it->isEmpty()) {
        m_setAside.erase(it);
        m_setAsideOrder.removeAll(chromosome);
    }
}

void AllData::hold(TargDataReader& target, int chromosome, int index, FamilyTable& families)
{
    if (!m_setAside.value(chromosome).isEmpty()) {
        holdSetAside(target, chromosome, index);
        advance(target, chromosome, families);
        return;
    }
    // The position is noted whether or not the reader keeps unmatched records.
    target.heldPositions().append(index);
    if (target.holdUnmatchedRecords())
        target.holdUnmatched();
    target.advance(families);
}

void AllData::holdSetAside(TargDataReader& target, int chromosome, int index)
{
    QList<TargRecord>& records = m_setAside[chromosome];
    // Shortens the queue, which is what ends the loop in alignTarget(). The queue must not be
    // empty.
    const TargRecord record = records.takeFirst();
    target.heldPositions().append(index);
    if (target.holdUnmatchedRecords())
        target.holdMarker(record);
}

TargRecord AllData::recodedTo(const TargRecord& record, const Marker& reference) const
{
    const QList<int> map = record.alleleMap(reference);
    // The map is read one place further on, so allele 0 uses entry 1. A missing allele stays
    // missing, and one beyond the end of the map becomes missing.
    auto recode = [&map](int allele) { return allele < 0 ? -1 : map.value(allele + 1, -1); };
    StreamRecord stream;
    // Chromosome, position, id and alleles come from the reference marker; only the genotypes and
    // their phase come from the target record.
    stream.chrom = ChromosomeRegistry::name(reference.chromosome());
    stream.pos = reference.position();
    stream.id = reference.id();
    stream.alleles = reference.alleles();
    const int n = record.nSamples();
    stream.allele1.reserve(n);
    stream.allele2.reserve(n);
    stream.phased.reserve(n);
    for (int s = 0; s < n; ++s) {
        stream.allele1.append(recode(record.allele1(s)));
        stream.allele2.append(recode(record.allele2(s)));
        stream.phased.append(record.isPhased(s));
    }
    TargRecord recoded(record.samples());
    QString error;
    // The program cannot go on with a record that failed to fill, so the error ends the run.
    if (!recoded.fromStreamRecord(stream, &error))
        exitWithError(error);
    return recoded;
}
