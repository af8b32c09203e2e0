#include "core/framework/ByteBudget.h"
#include "core/framework/CancelSignal.h"
#include "core/framework/FileUtilities.h"
#include "core/framework/TextUtilities.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

class SlotCounter : public QObject
{
    Q_OBJECT
public slots:
    void hit() { ++hits; }

public:
    int hits = 0;
};

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(TextUtilities, OrdinalsAndSizes)
{
    const QList<QPair<int, const char*>> ordinals = {
        {0, "0th"}, {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"},
        {13, "13th"}, {21, "21st"}, {101, "101st"}, {111, "111th"}, {112, "112th"}, {122, "122nd"},
        {-1, "-1th"},
    };
    for (const auto& c : ordinals)
        EXPECT_EQ(ordinalText(c.first), QString(c.second)) << c.first;

    const QList<QPair<qint64, const char*>> sizes = {
        {0, "0.0"}, {1, "1.0"}, {1024, "1024"}, {1536, "1.5K"}, {10240, "10.0K"}, {10241, "10K"},
        {qint64(5) << 30, "5.0G"}, {3 << 20, "3.0M"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(byteSizeText(c.first), QString(c.second)) << c.first;
}

TEST(TextUtilities, ParseByteSize)
{
    const QList<QPair<const char*, qint64>> cases = {
        {"10k", 10240}, {"10KB", 10240}, {"10kb", 10240}, {"2m", 2097152}, {"1GB", 1073741824},
        {"512b", 512}, {"77", 77}, {"1.5G", -1}, {"", -1}, {"k", -1},
        {"9223372036854775807", 9223372036854775807LL}, {"8589934592g", -1}, {"9007199254740992k", -1},
    };
    for (const auto& c : cases) {
        bool ok = true;
        EXPECT_EQ(parseByteSize(c.first, &ok), c.second) << c.first;
        EXPECT_EQ(ok, c.second != -1) << c.first;
    }
}

TEST(TextUtilities, DigestIndexesAndVersions)
{
    EXPECT_EQ(hexDigest(QByteArray("abc")), QString("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(hexDigest(QString("abc")), QString("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(indexVector(3), QVector<int>({0, 1, 2}));
    EXPECT_TRUE(indexList(-2).isEmpty());

    const VersionRecord v123{"app", 1, 2, 3};
    EXPECT_TRUE(versionAtLeast(v123, VersionRecord{"app", 1, 2, 3}));
    EXPECT_FALSE(versionAtLeast(v123, VersionRecord{"app", 1, 10, 0}));
    EXPECT_TRUE(versionAtLeast(v123, VersionRecord{"app", 0, 99, 99}));
    EXPECT_FALSE(versionAtLeast(v123, VersionRecord{"other", 1, 2, 3}));
}

TEST(ByteBudget, ReservationsAreAllOrNothing)
{
    ByteBudget budget;
    EXPECT_TRUE(budget.tryReserve(0));
    EXPECT_FALSE(budget.tryReserve(1)); // no limit set yet
    budget.setLimit(100);
    EXPECT_TRUE(budget.tryReserve(60));
    EXPECT_FALSE(budget.tryReserve(60));
    EXPECT_EQ(budget.available(), 40);
    budget.release(60);
    EXPECT_TRUE(budget.tryReserve(60));
}

TEST(CancelSignal, InvalidOnceSenderIsGone)
{
    EXPECT_FALSE(CancelSignal().isValid());
    auto* sender = new QTimer;
    QObject receiver;
    int fired = 0;
    QObject::connect(&receiver, &QObject::objectNameChanged, [&] { ++fired; });
    const CancelSignal cancel(sender, SIGNAL(timeout()));
    EXPECT_TRUE(cancel.isValid());
    const CancelSignal copy = cancel;
    delete sender;
    EXPECT_FALSE(cancel.isValid());
    EXPECT_FALSE(copy.isValid());
    copy.connectTo(&receiver, SLOT(deleteLater())); // must do nothing
    EXPECT_EQ(fired, 0);
}

TEST(CancelSignal, ConnectsOnce)
{
    QTimer sender;
    SlotCounter receiver;
    const CancelSignal cancel(&sender, SIGNAL(objectNameChanged(QString)));
    cancel.connectTo(&receiver, SLOT(hit()));
    cancel.connectTo(&receiver, SLOT(hit()));
    sender.setObjectName("go");
    EXPECT_EQ(receiver.hits, 1);
}

TEST(FileUtilities, OpenMessages)
{
    QTemporaryDir dir;
    QFile missing(dir.filePath("none.xml"));
    QString error;
    EXPECT_FALSE(openFileForReading(&missing, &error));
    EXPECT_EQ(error, QString("The file %1 could not be opened for reading.\nFile could not be opened.")
                         .arg(missing.fileName()));
    QFile folder(dir.path());
    EXPECT_FALSE(openFileForWriting(&folder, &error));
    EXPECT_TRUE(error.startsWith(QString("The file %1 could not be opened for writing.\n").arg(dir.path())));
    EXPECT_FALSE(folder.isOpen());
}

TEST(FileUtilities, RemoveDirectoryTree)
{
    EXPECT_FALSE(removeDirectoryTree("", false)); // never the working directory
    EXPECT_FALSE(removeDirectoryTree("/nonexistent/path/x", true));
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    QDir().mkpath(root + "/sub/deeper");
    writeFile(root + "/.hidden", "h");
    writeFile(root + "/sub/deeper/f", "f");
    writeFile(root + "/plain", "p");
    EXPECT_TRUE(removeDirectoryTree(root, false));
    EXPECT_TRUE(QFile::exists(root + "/.hidden"));
    EXPECT_FALSE(QFile::exists(root + "/sub"));
    EXPECT_FALSE(QFile::exists(root + "/plain"));
    EXPECT_TRUE(removeDirectoryTree(root, true));
    EXPECT_FALSE(QFile::exists(root));
}

TEST(FileUtilities, CopyDirectoryTree)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    QDir().mkpath(source + "/sub");
    writeFile(source + "/top", "top");
    writeFile(source + "/.hid", "hid");
    writeFile(source + "/sub/inner", "inner");
    writeFile(dir.filePath("outside"), "secret");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), source + "/link"));
    ASSERT_TRUE(QFile::link(source, source + "/sub/loop")); // a cycle through a link

    const QString target = dir.filePath("target");
    EXPECT_TRUE(copyDirectoryTree(source, target)); // the first sub-directory creates target
    EXPECT_EQ(readFile(target + "/top"), QByteArray("top"));
    EXPECT_EQ(readFile(target + "/.hid"), QByteArray("hid"));
    EXPECT_EQ(readFile(target + "/sub/inner"), QByteArray("inner"));
    EXPECT_TRUE(QFileInfo(target + "/link").isSymLink()); // kept as a link, not read
    EXPECT_TRUE(QFileInfo(target + "/sub/loop").isSymLink());

    writeFile(source + "/top", "new");
    EXPECT_TRUE(copyDirectoryTree(source, target));
    EXPECT_EQ(readFile(target + "/top"), QByteArray("new"));

    const QString flat = dir.filePath("flat");
    QDir().mkpath(flat);
    writeFile(flat + "/f", "f");
    EXPECT_FALSE(copyDirectoryTree(flat, dir.filePath("nowhere"))); // no sub-directory creates it

    // Into its own sub-directory: the copy must not chase itself.
    EXPECT_TRUE(copyDirectoryTree(source, source + "/sub/copy"));
    EXPECT_EQ(readFile(source + "/sub/copy/top"), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(source + "/sub/copy/sub/copy"));
}

TEST(FileUtilities, ListFilesWithSuffix)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.PEM"), "");
    writeFile(dir.filePath("b.txt"), "");
    QDir().mkpath(dir.filePath("c.pem"));
    EXPECT_EQ(listFilesWithSuffix(dir.path(), {".pem"}), QStringList({dir.filePath("a.PEM")}));
    EXPECT_TRUE(listFilesWithSuffix(dir.path(), {}).isEmpty());
    EXPECT_EQ(listFilesWithSuffix(dir.path(), {""}).size(), 2);
}

} // namespace

#include "UtilitiesTest.moc"
