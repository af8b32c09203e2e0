/*
 * Pins the exact bytes of control lines by writing them into a memory buffer: a key, tab-separated
 * fields and a closing newline.
 */
#include "impute/io/ControlLines.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QByteArray written(void (*write)(QIODevice*))
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(&buffer);
    return buffer.data();
}

}  // namespace

TEST(ControlLines, LineFormats)
{
    // A null message still gets its tab, leaving an empty field.
    EXPECT_EQ(written([](QIODevice* d) { sendError(d, QString()); }), QByteArray("ERROR\t\n"));
    EXPECT_EQ(written([](QIODevice* d) { sendControlKey(d, "STARTUP_COMPLETE"); }),
              QByteArray("STARTUP_COMPLETE\n"));
    EXPECT_EQ(written([](QIODevice* d) { sendDebug(d, "Received 3 samples"); }),
              QByteArray("DEBUG_OUTPUT\tReceived 3 samples\n"));
    // A newline inside a field goes out unescaped.
    EXPECT_EQ(written([](QIODevice* d) { writeControlLine(d, "K", {"a", "b\nc"}); }),
              QByteArray("K\ta\tb\nc\n"));
}
