// Reads arbitrary bytes as the side file (".cache") of a small valid marker
// map: chromosome and position come from it when it looks valid, else from
// the map itself.
#include "core/datasets/ColumnBlock.h"
#include "core/datasets/MarkerMapFile.h"
#include "core/datasets/MarkerMapWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QTemporaryDir* workDir = nullptr;
QString mapPath;

void writeValidMap()
{
    mapPath = workDir->filePath("valid.mm");
    MarkerMapWriter writer(mapPath, "Fuzz", 4);
    writer.writeMarkers({"rs1", "rs2", "rs3", "rs4"}, {"1", "1", "2", "X"}, {10, 20, 5, 7});
    writer.close();
}

void readBothFields()
{
    MarkerMapFile file;
    if (!file.open(mapPath, true))
        return;
    for (int field = 0; field <= 1; ++field) {
        ColumnBlockHold block(file.readColumn(field));
        for (int m = 0; block.get() && m < file.markerCount(); ++m)
            file.valueText(field, m);
    }
    file.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!workDir) {
        workDir = new QTemporaryDir;
        writeValidMap();
    }
    QFile side(mapPath + QStringLiteral(".cache"));
    side.open(QIODevice::WriteOnly | QIODevice::Truncate);
    side.write(reinterpret_cast<const char*>(data), qint64(size));
    side.close();
    readBothFields();
    return 0;
}
