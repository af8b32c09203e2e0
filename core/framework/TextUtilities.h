#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

QString ordinalSuffix(int n); // "st", "nd", "rd" or "th"
QString ordinalText(int n);   // 1st, 2nd, 11th, 101st

// 1.5K, 10K, 5.0G; one decimal up to 10, none above.
QString byteSizeText(qint64 bytes);
// 10k, 10KB, 2m, 1GB, 512b; -1 and *ok false for unreadable text or a size
// beyond 64 bits.
qint64 parseByteSize(QString text, bool* ok);

// MD5 as 32 lower-case hexadecimal digits (text as UTF-8).
QString hexDigest(const QByteArray& bytes);
QString hexDigest(const QString& text);

QList<int> indexList(int n);
QVector<int> indexVector(int n);

struct VersionRecord
{
    QString name;
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// Same name and a at least b by major, minor, patch.
bool versionAtLeast(const VersionRecord& a, const VersionRecord& b);
