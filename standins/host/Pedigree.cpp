#include "standins/host/Pedigree.h"

#include <QFile>
#include <QSet>

bool Pedigree::load(const QString& path, QString* error)
{
    m_path = path;
    m_entries.clear();
    m_order.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QString("cannot open %1").arg(path);
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().simplified();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 4) {
            *error = QString("%1: line %2: expected family, individual, father and mother")
                         .arg(path).arg(lineNumber);
            return false;
        }
        const QByteArray individual = fields.at(1);
        if (individual == "0") {
            *error = QString("%1: line %2: individual id 0 is not allowed").arg(path).arg(lineNumber);
            return false;
        }
        if (m_entries.contains(individual)) {
            *error = QString("%1: line %2: individual %3 is listed twice (first on line %4)")
                         .arg(path).arg(lineNumber).arg(QString::fromUtf8(individual))
                         .arg(m_entries.value(individual).line);
            return false;
        }
        Entry entry;
        entry.father = fields.at(2) == "0" ? QByteArray("?") : fields.at(2);
        entry.mother = fields.at(3) == "0" ? QByteArray("?") : fields.at(3);
        entry.line = lineNumber;
        if (entry.father == individual || entry.mother == individual) {
            *error = QString("%1: line %2: individual %3 is named as its own parent")
                         .arg(path).arg(lineNumber).arg(QString::fromUtf8(individual));
            return false;
        }
        m_entries.insert(individual, entry);
        m_order.append(individual);
    }
    return true;
}

bool Pedigree::triplesFor(const QList<QByteArray>& targetSamples, QList<Triple>* triples,
                          QString* error) const
{
    const QSet<QByteArray> inTarget(targetSamples.begin(), targetSamples.end());
    for (const QByteArray& individual : m_order) {
        const Entry entry = m_entries.value(individual);
        const QByteArray names[3] = {individual, entry.father, entry.mother};
        for (const QByteArray& name : names) {
            if (name != "?" && !inTarget.contains(name)) {
                *error = QString("%1: line %2: sample %3 is not in the target panel")
                             .arg(m_path).arg(entry.line).arg(QString::fromUtf8(name));
                return false;
            }
        }
    }
    triples->clear();
    for (const QByteArray& sample : targetSamples) {
        if (sample == "?") {
            *error = QString("the target sample name \"?\" cannot be used with a pedigree");
            return false;
        }
        const Entry entry = m_entries.value(sample);
        Triple triple;
        triple.sample = sample;
        triple.father = entry.father.isEmpty() ? QByteArray("?") : entry.father;
        triple.mother = entry.mother.isEmpty() ? QByteArray("?") : entry.mother;
        triples->append(triple);
    }
    return true;
}
