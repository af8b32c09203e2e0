#pragma once

#include "standins/host/OutputWindow.h"
#include "standins/host/SiteSettlement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>

// What the host served, kept until the worker's output stands for it: each
// output record gets the ID of the record it came from as read (the worker
// names a record without one by its CHROM:POS, so its own id tells nothing),
// a record merged from split ones is split back, and a target-only entry is
// written as the records read. Output comes back in the order served, per
// chromosome, so what lies behind the output is dropped as it goes.
class ServedRecords
{
public:
    // Reference records are kept only where the output holds them (imputing).
    explicit ServedRecords(bool referenceInOutput) : m_referenceInOutput(referenceInOutput) {}

    void targetServed(const ServedTarget& served);
    void referenceServed(const HostRecord& site);

    // The records one output entry stands for: output markers in *markers,
    // target-only records in *unchanged.
    bool resolve(const OutputWindow::Entry& entry, QList<OutputWindow::Entry>* markers,
                 QList<HostRecord>* unchanged, QString* error);

private:
    struct ReferenceSite
    {
        qint32 pos;
        QByteArray id;
        AlleleList alleles;
    };

    QByteArray referenceId(const OutputWindow::Entry& entry);
    void dropTargetBefore(const QByteArray& chrom, qint32 pos);

    bool m_referenceInOutput;
    QHash<QByteArray, std::deque<ServedTarget>> m_target;
    QHash<QByteArray, std::deque<ReferenceSite>> m_reference;
};
