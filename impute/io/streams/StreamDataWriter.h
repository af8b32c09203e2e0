#pragma once

#include "impute/io/host/HeldConnections.h"
#include "impute/io/streams/ImputeDataWriter.h"

#include <QBuffer>
#include <QDataStream>
#include <QTcpSocket>

class QIODevice;
class StreamTargetDataReader;

// Sends every output window to the host as one payload on a new write-only
// connection, announced by "DEBUG_OUTPUT" and "WRITE_RECORDS" lines. The
// payload goes out in parts of about SendSliceBytes while the window is
// written, so the worker never holds a whole window's bytes.
class StreamDataWriter : public ImputeDataWriter {
public:
    StreamDataWriter(int port, QIODevice* controlDevice, const SampleSet& samples,
                     StreamTargetDataReader* targetReader);
    ~StreamDataWriter() override;

    void initialize() override;
    // Returns once the host has closed every window's connection.
    void finalize() override;
    void beginWindow(int n) override;
    void beginMarker() override;
    void writeSample() override;
    void writeMarker() override;
    void writeUnmatched() override;
    void writeFamilyCounts(const QVector<int>& counts) override;
    // Sends the window; a refused or broken connection ends the process.
    void endWindow() override;

protected:
    // Puts the next part of the window's payload on the wire: the first part
    // of a window opens the connection, the last one ends it (the connection
    // stays held until the host closes it).
    virtual void send(const QByteArray& part, bool first, bool last);

private:
    void writeMarkerDescription(const Marker& marker);
    // Sends what the buffer holds once it has reached a part's size.
    void sendIfFull();
    void sendBuffered(bool last);

    // One marker's per-sample fields, written to the stream at once.
    QByteArray m_sampleFields;
    bool m_partSent = false;

    int m_port;
    QIODevice* m_control;
    QBuffer m_buffer;
    QDataStream m_stream;
    QTcpSocket m_socket;
    HeldConnections m_held;
    StreamTargetDataReader* m_targetReader;
};
