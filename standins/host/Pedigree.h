#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// A PLINK-style pedigree (.fam/.ped): family, individual, father, mother, ...
// per line, whitespace separated, "0" for a missing parent.
class Pedigree
{
public:
    struct Triple
    {
        QByteArray sample;
        QByteArray father; // "?" when missing
        QByteArray mother; // "?" when missing
    };

    bool load(const QString& path, QString* error);
    // The file's contents; name is used in messages. Refuses malformed lines,
    // repeated individuals, one parent named as father and mother, and
    // cycles (anyone their own ancestor).
    bool parse(const QByteArray& text, const QString& name, QString* error);

    // One triple per target sample, in target order. Individuals that are
    // not target samples are unknown parents; *warning then tells how many.
    bool triplesFor(const QList<QByteArray>& targetSamples, QList<Triple>* triples, QString* warning,
                    QString* error) const;

private:
    bool checkNoCycle(QString* error) const;

    struct Entry
    {
        QByteArray father;
        QByteArray mother;
        int line = 0;
    };
    QString m_path;
    QHash<QByteArray, Entry> m_entries;
    QList<QByteArray> m_order;
};
