#pragma once

#include "impute/io/ImputeDataWriter.h"

#include <QBuffer>
#include <QDataStream>
#include <QTcpSocket>

class QIODevice;
class StreamTargetDataReader;

// Sends every output window to the host as one payload on a new write-only
// connection, announced by "DEBUG_OUTPUT" and "WRITE_RECORDS" lines.
class StreamDataWriter : public ImputeDataWriter {
public:
    StreamDataWriter(int port, QIODevice* controlDevice, const SampleSet& samples,
                     StreamTargetDataReader* targetReader);
    ~StreamDataWriter() override;

    void initialize() override;
    void finalize() override;
    void beginWindow(int n) override;
    void beginMarker() override;
    void writeSample() override;
    void writeMarker() override;
    void writeUnmatched() override;
    void writeFamilyCounts(const QVector<int>& counts) override;
    // Sends the window; a refused or broken connection ends the process.
    void endWindow() override;

    // The current window's payload so far.
    const QByteArray& payload() const { return m_buffer.buffer(); }

protected:
    // Puts the finished payload on the wire.
    virtual void send(const QByteArray& bytes);

private:
    void writeMarkerDescription(const Marker& marker);

    int m_port;
    QIODevice* m_control;
    QBuffer m_buffer;
    QDataStream m_stream;
    QTcpSocket m_socket;
    StreamTargetDataReader* m_targetReader;
};
