#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

class QIODevice;

// One window of output records sent back by the worker.
class OutputWindow
{
public:
    // What the run's options put into the payload.
    struct Layout
    {
        int nSamples = 0;
        bool probabilities = false; // impute and gprobs
        bool entryFlags = false;    // impute and keeptargmismatches
        bool familyCounts = false;  // usepedigree
    };

    struct Entry
    {
        bool targetOnly = false;
        QByteArray chrom;
        qint32 pos = 0;
        QByteArray id;
        QList<QByteArray> alleles;
        QVector<int> allele1;
        QVector<int> allele2;
        QVector<double> probability; // of the called genotype, per sample
        double r2 = 0;               // squared correlation of call and expected count
        double varianceRatio = 0;
        bool imputed = false;
    };

    // False when the bytes do not hold exactly one window of this layout.
    bool decode(const QByteArray& bytes, const Layout& layout, QString* error);

    QList<Entry> entries;
    QVector<int> familyCounts;
};

// Decodes a window while its bytes arrive: each complete entry is taken as
// soon as its last byte is there, so only the bytes of an unfinished entry
// are held. A fault in the bytes so far fails at once; one that needs the
// whole payload (too few bytes, bytes left over) fails at finish().
class OutputWindowDecoder
{
public:
    explicit OutputWindowDecoder(const OutputWindow::Layout& layout);

    bool add(const QByteArray& bytes, QString* error);
    // Every byte the device has now, read in pieces into the pending bytes,
    // whose allocation is kept: no buffer per read, no copy of a piece.
    bool addFrom(QIODevice* device, QString* error);
    // The entries decoded since the last call, in payload order: a caller
    // that writes them at once holds no more than a part of the window.
    QList<OutputWindow::Entry> takeEntries();
    // Every byte has arrived: false unless they held exactly one window. The
    // window holds the entries not taken before, and the family counts.
    bool finish(OutputWindow* window, QString* error);

private:
    class Cursor;
    enum Step { Done, NeedBytes, Failed };
    Step decodeAvailable(bool last, QString* error);
    Step decodeEntry(Cursor& in, bool last, QString* error);

    OutputWindow::Layout m_layout;
    QByteArray m_pending; // bytes not yet decoded
    qint64 m_decodedBytes = 0;
    qint32 m_count = -1;
    int m_decodedEntries = 0;
    bool m_failed = false;
    OutputWindow m_window;
};
