/*
 * Small helpers without shared state that format ordinals and byte sizes, read sizes back, make
 * digests and index lists, and compare version records.
 */
#include "core/framework/TextUtilities.h"

#include <QCryptographicHash>

#include <limits>

QString ordinalSuffix(int n)
{
    // The difference is the tens part, so 10 marks the teens: 112 gives 12 - 2 = 10 and takes
    // "th", while 102 gives 0 and takes "nd".
    if (n < 0 || n % 100 - n % 10 == 10)
        return QStringLiteral("th");
    switch (n % 10) {
    case 1: return QStringLiteral("st");
    case 2: return QStringLiteral("nd");
    case 3: return QStringLiteral("rd");
    default: return QStringLiteral("th");
    }
}

QString ordinalText(int n)
{
    return QStringLiteral("%1%2").arg(n).arg(ordinalSuffix(n));
}

QString byteSizeText(qint64 bytes)
{
    const double x = double(bytes);
    double value = x;
    QString unit;
    // The comparisons are strict, so an exact unit stays in the smaller one: 1024 reads "1024",
    // while 1536 reads "1.5K".
    if (x / (1024.0 * 1024.0 * 1024.0) > 1) {
        value = x / (1024.0 * 1024.0 * 1024.0);
        unit = QStringLiteral("G");
    } else if (x / (1024.0 * 1024.0) > 1) {
        value = x / (1024.0 * 1024.0);
        unit = QStringLiteral("M");
    } else if (x / 1024.0 > 1) {
        value = x / 1024.0;
        unit = QStringLiteral("K");
    }
    return QStringLiteral("%1%2").arg(QString::number(value, 'f', value <= 10 ? 1 : 0), unit);
}

qint64 parseByteSize(QString text, bool* ok)
{
    bool parsed = false;
    const qint64 whole = text.toLongLong(&parsed, 10);
    if (parsed) {
        *ok = true;
        return whole;
    }
    text = text.toLower();
    // The b goes first so that the unit letter comes last: "10KB" is cut to "10k", then to "10"
    // with multiplier 1024, giving 10240.
    if (text.endsWith(QLatin1Char('b')))
        text.chop(1);
    qint64 multiplier = 1;
    if (text.endsWith(QLatin1Char('m'))) {
        text.chop(1);
        multiplier = qint64(1) << 20;
    }
    if (text.endsWith(QLatin1Char('k'))) {
        text.chop(1);
        multiplier = 1024;
    }
    if (text.endsWith(QLatin1Char('g'))) {
        text.chop(1);
        multiplier = qint64(1) << 30;
    }
    const qint64 n = text.toLongLong(&parsed, 10);
    // Dividing the limit avoids the product's signed overflow, which is undefined: with g the
    // largest n is 8589934591.
    const qint64 limit = std::numeric_limits<qint64>::max() / multiplier;
    if (!parsed || n > limit || n < -limit) {
        *ok = false;
        // The text "-1" gives the same number, so only ok tells a failure apart.
        return -1;
    }
    *ok = true;
    return n * multiplier;
}

QString hexDigest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString hexDigest(const QString& text)
{
    return hexDigest(text.toUtf8());
}

QList<int> indexList(int n)
{
    QList<int> list;
    for (int i = 0; i < n; ++i)
        list << i;
    return list;
}

QVector<int> indexVector(int n)
{
    QVector<int> vector;
    for (int i = 0; i < n; ++i)
        vector << i;
    return vector;
}

bool versionAtLeast(const VersionRecord& a, const VersionRecord& b)
{
    if (a.name != b.name)
        return false;
    // The first number that differs decides, so 2.0.0 is at least 1.9.9; equal records give true.
    if (a.major != b.major)
        return a.major > b.major;
    if (a.minor != b.minor)
        return a.minor > b.minor;
    if (a.patch != b.patch)
        return a.patch > b.patch;
    return true;
}
