#pragma once

#include "impute/io/host/HostChannel.h"
#include "impute/io/model/Marker.h"
#include "impute/io/streams/TargDataReader.h"

class QIODevice;

// The target panel served by the host, one head record at a time, with the
// Mendelian check of each head and the target-only markers waiting to be
// written. Construction fetches the samples (or the pedigree) and the first
// records; a panel without samples ends the process.
class StreamTargetDataReader : public TargDataReader {
public:
    StreamTargetDataReader(int port, QIODevice* controlDevice, const QString& targetFilePath,
                           bool usepedigree, bool keeptargmismatches);

    bool hasNext() const override { return m_hasHead; }
    bool hasNextRecord() const override { return m_hasHead; }
    TargRecord nextRecord() const override { return m_head; }
    void advance(FamilyTable& families) override;
    void applyFamilies(FamilyTable& families) override;
    void holdUnmatched() override;
    void holdMarker(const Marker& marker) override;

    // Removes and returns the oldest held marker (an empty Marker when none).
    Marker takeHeldMarker();
    const QList<Marker>& heldMarkers() const { return m_heldMarkers; }

private:
    void loadHead();

    QIODevice* m_device;
    HostChannel m_channel;
    TargRecord m_head;
    bool m_hasHead = false;
    QList<Marker> m_heldMarkers;
};
