#pragma once

#include "impute/io/host/HostChannel.h"
#include "impute/io/streams/RefDataReader.h"

class QIODevice;

// The reference panel served by the host, one head record at a time.
// Construction fetches the sample names and the first records; a panel
// without samples ends the process.
class StreamRefDataReader : public RefDataReader {
public:
    StreamRefDataReader(int port, QIODevice* controlDevice, const QString& refFilePath);

    bool hasNext() const override { return m_hasHead; }
    bool hasNextRecord() const override { return m_hasHead; }
    RefRecord nextRecord() const override { return m_head; }
    void advance() override;

private:
    void loadHead();

    QIODevice* m_device;
    HostChannel m_channel;
    RefRecord m_head;
    bool m_hasHead = false;
};
