/*
 * Tests the byte transfer beneath the host protocol: receiving a payload until the host closes,
 * sending one in slices, and decoding its fields. TestHost plays the far end of the connection,
 * and failures come back as text in a QString. PayloadReader works on bytes already in memory, so
 * its tests need no socket.
 */
#include "impute/io/host/HostSocket.h"
#include "impute/io/host/PayloadReader.h"
#include "impute/io/host/SocketReader.h"
#include "impute/io/host/SocketWriter.h"
#include "tests/support/HostPayloads.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestHost.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

TEST(ReceivePayload, TakesEveryByteUntilTheHostCloses)
{
    TestHost host;
    // Three mebibytes are far more than a single read is likely to return. The step of 7 visits
    // all 256 byte values before repeating, so shifted data shows.
    QByteArray big(3 * 1024 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    host.reply("abc");
    host.reply(big);
    host.reply(QByteArray());

    for (const QByteArray& expected : {QByteArray("abc"), big, QByteArray()}) {
        SocketReader reader(host.port());
        QString error;
        // Empty bytes are also what a failed transfer returns, so for the empty reply only the
        // empty error text shows success.
        EXPECT_EQ(receivePayload(reader, &error), expected);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    EXPECT_EQ(host.connectionCount(), 3);
}

TEST(ReceivePayload, RefusedConnectionIsAnError)
{
    TestHost host;
    // The port is read while the host still listens; afterwards nothing accepts connections there.
    const quint16 port = host.port();
    host.stopListening();
    SocketReader reader(port);
    QString error;
    EXPECT_TRUE(receivePayload(reader, &error).isEmpty());
    EXPECT_TRUE(error.contains("cannot connect to the host")) << error.toStdString();
}

TEST(ReceivePayload, ResetConnectionIsNeverTakenAsData)
{
    TestHost host;
    host.replyAndReset("partial");
    SocketReader reader(host.port());
    QString error;
    const QByteArray bytes = receivePayload(reader, &error);
    // A reset looks like a close and may drop bytes not yet read: what comes
    // back is an error or a prefix of what was sent, which the payload
    // decoding then rejects as incomplete.
    if (error.isEmpty())
        EXPECT_TRUE(QByteArray("partial").startsWith(bytes));
    else
        EXPECT_TRUE(bytes.isEmpty());
}

// The sizes are three bytes, exactly one slice, and two slices with three bytes left over for a
// short last one.
TEST(SendPayload, WritesAllBytesToTheHostInOrder)
{
    // Large payloads go out in slices: every byte once, in order.
    for (const int size : {3, SendSliceBytes, 2 * SendSliceBytes + 3}) {
        SCOPED_TRACE(size);
        TestHost host;
        host.receive();
        QTcpSocket socket;
        QString error;
        ASSERT_TRUE(connectToHostPort(socket, host.port(), QIODevice::WriteOnly, &error))
            << error.toStdString();
        SocketWriter writer(&socket);
        // The writer learns through this signal how many bytes have left the socket; the check of
        // remaining() below depends on it.
        QObject::connect(&socket, &QTcpSocket::bytesWritten, &writer, &SocketWriter::markWritten);
        QByteArray bytes(size, '\0');
        // 65536 * 7 is a multiple of 256, so i * 7 alone would repeat in every 64 KiB block and
        // swapped blocks would go unnoticed. Adding i / 65536 shifts each block by one: byte 0 is
        // 0, byte 65536 is 1.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 65536);
        EXPECT_TRUE(sendPayload(writer, bytes, &error)) << error.toStdString();
        EXPECT_EQ(writer.remaining(), 0);
        // Disconnect before waiting, since the end of the connection marks the end of the payload.
        socket.disconnectFromHost();
        ASSERT_TRUE(host.waitForReceived(1));
        EXPECT_TRUE(host.received().value(0) == bytes);
    }
}

TEST(SendPayload, UnconnectedSocketFailsInsteadOfWaiting)
{
    QTcpSocket socket;
    SocketWriter writer(&socket);
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &writer, &SocketWriter::markWritten);
    QString error;
    EXPECT_FALSE(sendPayload(writer, "abc", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PayloadReader, ReadsWhatQDataStreamWrites)
{
    const QByteArray bytes = hostBytes([](QDataStream& out) {
        out << qint32(-5) << QByteArray("name") << QByteArray() << QList<QByteArray>{"A", "", "GT"}
            << QVector<int>{0, -1, 70000} << QVector<bool>{true, false, true};
    });
    PayloadReader reader(bytes);
    qint32 n;
    QByteArray name, null;
    QList<QByteArray> list;
    QVector<int> ints;
    QVector<bool> bools;
    // The payload carries no type tags, so the reads must follow the order of the writes.
    ASSERT_TRUE(reader.readInt32(&n) && reader.readByteArray(&name) && reader.readByteArray(&null)
                && reader.readByteArrayList(&list) && reader.readIntVector(&ints)
                && reader.readBoolVector(&bools));
    EXPECT_EQ(n, -5);
    EXPECT_EQ(name, QByteArray("name"));
    // QDataStream writes a null array as the length 0xFFFFFFFF with no bytes, distinct from length
    // 0, and the reader must keep that difference.
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(list, (QList<QByteArray>{"A", "", "GT"}));
    EXPECT_EQ(ints, (QVector<int>{0, -1, 70000}));
    EXPECT_EQ(bools, (QVector<bool>{true, false, true}));
    EXPECT_EQ(reader.remaining(), 0);
}

TEST(PayloadReader, CountsBeyondTheBytesFailWithoutAllocating)
{
    // Each payload claims far more elements than follow it.
    const QList<QByteArray> payloads = {
        hostBytes([](QDataStream& out) { out << quint32(0x7FFFFFF0) << qint32(1); }),
        hostBytes([](QDataStream& out) {
            // One byte short for a byte array or for five bools. writeRawData adds the four bytes
            // without a length of their own.
            out << quint32(5);
            out.writeRawData("abcd", 4);
        }),
        QByteArray("\x01\x00", 2),
    };
    for (const QByteArray& bytes : payloads) {
        QByteArray b;
        QList<QByteArray> l;
        QVector<int> i;
        QVector<bool> f;
        // Each attempt gets a fresh reader, so it starts at the first byte and no earlier failure
        // can carry over. The two-byte payload is too short even for the count.
        EXPECT_FALSE(PayloadReader(bytes).readByteArray(&b));
        EXPECT_FALSE(PayloadReader(bytes).readByteArrayList(&l));
        EXPECT_FALSE(PayloadReader(bytes).readIntVector(&i));
        EXPECT_FALSE(PayloadReader(bytes).readBoolVector(&f));
    }
    PayloadReader reader(hostBytes([](QDataStream& out) { out << qint32(1); }));
    qint32 n;
    EXPECT_TRUE(reader.readInt32(&n));
    // The first read used up all four bytes, so this one fails and the reader remembers it.
    EXPECT_FALSE(reader.readInt32(&n));
    EXPECT_TRUE(reader.hasFailed());
}
