/*
 * Keeps one decoded target record ahead of the window code, and a queue of markers for target-only
 * output. The samples come first, from a pedigree or a name list, because records are decoded over
 * them. The constructor's head stays unchecked until applyFamilies runs, while advance checks each
 * head it loads. The hold methods fill the queue and takeHeldMarker empties it from the front.
 */
#include "impute/io/streams/StreamTargetDataReader.h"

#include "impute/io/host/ControlLines.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/SampleRegistry.h"

StreamTargetDataReader::StreamTargetDataReader(int port, QIODevice* controlDevice,
                                               const QString& targetFilePath, bool usepedigree,
                                               bool keeptargmismatches)
    : m_device(controlDevice),
      m_channel(targetFilePath, port, controlDevice, keeptargmismatches, true)
{
    if (usepedigree) {
        if (!m_channel.readPedigree())
            exitWithError(m_device, QStringLiteral("Expected sample/father/mother triples"));
        m_channel.addPedigreeSamples(m_samples);
    } else {
        if (!m_channel.readSamples())
            exitWithError(m_device, QStringLiteral("Expected sample names"));
        for (const QByteArray& name : m_channel.sampleNames())
            m_samples.add(SampleRegistry::indexOf(name));
    }
    // No Mendelian check yet: the driver calls applyFamilies once the
    // families exist.
    m_hasHead = m_channel.fetchRecords();
    if (m_hasHead)
        loadHead();
}

// Counting comes before the fetch, so the last record's errors are included although no head
// follows it.
void StreamTargetDataReader::advance(FamilyTable& families)
{
    // The errors of the record being left behind count now.
    families.countPendingErrors();
    // Once the head is gone, the short circuit keeps the channel from being asked again.
    m_hasHead = m_hasHead && m_channel.fetchRecords();
    if (!m_hasHead)
        return;
    loadHead();
    m_head.checkMendel(families);
}

void StreamTargetDataReader::applyFamilies(FamilyTable& families)
{
    // checkMendel detaches the head, so copies handed out keep their values.
    if (m_hasHead)
        m_head.checkMendel(families);
}

// Reads the current head, so it must run before advance replaces it.
void StreamTargetDataReader::holdUnmatched()
{
    holdMarker(m_head);
}

void StreamTargetDataReader::holdMarker(const Marker& record)
{
    // A bare marker: the record's genotypes are not kept.
    Marker marker;
    marker.setPosition(record.chromosome(), record.position(), record.id());
    for (const QByteArray& allele : record.alleles())
        marker.addAllele(allele);
    m_heldMarkers.append(marker);
}

Marker StreamTargetDataReader::takeHeldMarker()
{
    Q_ASSERT(!m_heldMarkers.isEmpty());
    // Release builds compile the assertion out, so the empty queue is handled here as well.
    return m_heldMarkers.isEmpty() ? Marker() : m_heldMarkers.takeFirst();
}

void StreamTargetDataReader::loadHead()
{
    TargRecord record(m_samples);
    QString error;
    if (!record.fromStreamRecord(m_channel.takeRecord(), &error))
        exitWithError(m_device, error);
    m_head = record;
}
