/*
 * Reads a family file into a map from individual to parents, plus a list of the individuals in
 * file order, and turns these into one triple per target sample. load fetches the bytes and passes
 * them to parse, which fills both containers and ends with the cycle check; triplesFor then only
 * reads them. From parse onwards a missing parent is the name "?", so later steps have a single
 * value to compare with. A parse that fails part way keeps the lines it had accepted, so
 * triplesFor should follow only a load or parse that returned true.
 */
#include "standins/host/Pedigree.h"

#include "standins/host/FilePaths.h"
#include "standins/host/InputRelay.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

bool Pedigree::load(const QString& path, QString* error)
{
    // A FIFO is read as the panels are, so that an interrupt ends the wait.
    InputRelay relay;
    const int fd = relay.readable(openInput(path));
    // Declared after the relay and so destroyed before it: the relay outlives every read from the
    // descriptor it handed out.
    QFile file;
    // With AutoCloseHandle the file owns the descriptor once open succeeds; until then this method
    // must close it.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            close(fd);
        *error = QString("cannot open %1").arg(path);
        return false;
    }
    const QByteArray text = file.readAll();
    // readAll has no failure value of its own, so both ends are asked afterwards. Without this a
    // text cut short could parse as a smaller but valid pedigree.
    if (relay.readFailed() || file.error() != QFileDevice::NoError) {
        *error = QString("cannot read %1").arg(path);
        return false;
    }
    return parse(text, path, error);
}

bool Pedigree::parse(const QByteArray& text, const QString& name, QString* error)
{
    // Kept beyond this call, since checkNoCycle and triplesFor put it into their messages.
    m_path = name;
    m_entries.clear();
    m_order.clear();
    const QList<QByteArray> lines = text.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        // simplified trims the line and turns each run of whitespace, tabs and a trailing carriage
        // return included, into one space. The split below therefore gives no empty fields:
        // "F1<tab>A  B C" becomes the four fields F1, A, B and C.
        const QByteArray line = lines.at(index).simplified();
        // Blank and comment lines are counted too, so the number matches what a text editor shows.
        const int lineNumber = index + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        // Further columns are accepted and ignored.
        if (fields.size() < 4) {
            *error = QString("%1: line %2: expected family, individual, father and mother")
                         .arg(name).arg(lineNumber);
            return false;
        }
        const QByteArray individual = fields.at(1);
        // As a parent, 0 means unknown, so no child could ever refer to an individual of that
        // name.
        if (individual == "0") {
            *error = QString("%1: line %2: individual id 0 is not allowed").arg(name).arg(lineNumber);
            return false;
        }
        // The individual's id alone is the key and the family field is not looked at, so the same
        // id in two families counts as a repeat.
        if (m_entries.contains(individual)) {
            *error = QString("%1: line %2: individual %3 is listed twice (first on line %4)")
                         .arg(name).arg(lineNumber).arg(QString::fromUtf8(individual))
                         .arg(m_entries.value(individual).line);
            return false;
        }
        // 0, -9 and . are the usual ways of writing an unknown parent.
        const auto parent = [](const QByteArray& field) {
            return field == "0" || field == "-9" || field == "." ? QByteArray("?") : field;
        };
        Entry entry;
        entry.father = parent(fields.at(2));
        entry.mother = parent(fields.at(3));
        entry.line = lineNumber;
        if (entry.father == individual || entry.mother == individual) {
            *error = QString("%1: line %2: individual %3 is named as its own parent")
                         .arg(name).arg(lineNumber).arg(QString::fromUtf8(individual));
            return false;
        }
        // Two unknown parents are both "?" and must not be taken for one person.
        if (entry.father != "?" && entry.father == entry.mother) {
            *error = QString("%1: line %2: individual %3 has %4 as both father and mother")
                         .arg(name).arg(lineNumber)
                         .arg(QString::fromUtf8(individual), QString::fromUtf8(entry.father));
            return false;
        }
        m_entries.insert(individual, entry);
        // The hash has no fixed order; this list makes the cycle check start from the same
        // individuals, and report the same cycle, on every run.
        m_order.append(individual);
    }
    // Possible only after the last line, because a parent may be listed below its children.
    return checkNoCycle(error);
}

// Depth-first walk from each individual up through its parents; meeting an
// individual that is still on the walk's path closes a cycle. Iterative, so
// a long line of descent cannot exhaust the stack.
bool Pedigree::checkNoCycle(QString* error) const
{
    // OnPath means an ancestor walk through this individual is still open. Done means all its
    // listed ancestors were walked without finding a cycle, so it is not entered again and the
    // whole check takes time in proportion to the number of individuals.
    enum State { Unseen, OnPath, Done };
    QHash<QByteArray, State> states;
    struct Step
    {
        QByteArray name;
        // 0 when the father is next, 1 when the mother is next, 2 when both have been followed.
        int parentsTried = 0;
    };
    for (const QByteArray& start : m_order) {
        if (states.value(start, Unseen) != Unseen)
            continue;
        QList<Step> path{{start, 0}};
        states.insert(start, OnPath);
        while (!path.isEmpty()) {
            // A reference into the list: the append below may move the elements, so step must not
            // be used after it.
            Step& step = path.last();
            const auto entry = m_entries.constFind(step.name);
            if (entry == m_entries.constEnd() || step.parentsTried == 2) {
                states.insert(step.name, Done);
                path.removeLast();
                continue;
            }
            // The count goes up before the parent is entered, so that the walk goes on with the
            // mother, not the father again, when it comes back to this step.
            const QByteArray parent = step.parentsTried++ == 0 ? entry->father : entry->mother;
            // A parent without a line of its own has no known parents and cannot be part of a
            // cycle.
            if (parent == "?" || !m_entries.contains(parent))
                continue;
            // A parent already Done matches neither branch: it was reached by another route, as a
            // grandparent shared by cousins is, and that is no cycle.
            const State state = states.value(parent, Unseen);
            if (state == Unseen) {
                states.insert(parent, OnPath);
                path.append({parent, 0});
            } else if (state == OnPath) {
                QStringList chain;
                int from = path.size() - 1;
                // Ends at the latest at the first step, since a parent marked OnPath is on the
                // path. If X has parent A, A has B and B has A, the path is X, A, B; from stops at
                // 1 and the chain reads A -> B -> A, without X.
                while (path.at(from).name != parent)
                    --from;
                for (int i = from; i < path.size(); ++i)
                    chain.append(QString::fromUtf8(path.at(i).name));
                chain.append(QString::fromUtf8(parent));
                *error = QString("%1: line %2: individual %3 is their own ancestor (%4, each followed by a parent)")
                             .arg(m_path).arg(m_entries.value(parent).line)
                             .arg(QString::fromUtf8(parent), chain.join(" -> "));
                return false;
            }
        }
    }
    return true;
}

bool Pedigree::triplesFor(const QList<QByteArray>& targetSamples, QList<Triple>* triples,
                          QString* warning, QString* error) const
{
    // Individuals that are not genotyped are unknown parents, as in the
    // usual tools: their lines are left out, and as parents they are missing.
    const QSet<QByteArray> inTarget(targetSamples.begin(), targetSamples.end());
    // A set, so that a parent of several children is counted once.
    QSet<QByteArray> parentsNotGenotyped;
    for (const QByteArray& individual : m_order) {
        const Entry entry = m_entries.value(individual);
        for (const QByteArray& name : {entry.father, entry.mother})
            if (name != "?" && !inTarget.contains(name))
                parentsNotGenotyped.insert(name);
    }
    int childrenLeftOut = 0;
    // Those already counted as parents are passed over, so nobody is reported twice. With only C
    // in the target and lines for C, its father F and its mother M, the first finding counts 2 and
    // this one 0.
    for (const QByteArray& individual : m_order)
        if (!inTarget.contains(individual) && !parentsNotGenotyped.contains(individual))
            ++childrenLeftOut;
    QStringList findings;
    if (!parentsNotGenotyped.isEmpty())
        findings.append(parentsNotGenotyped.size() == 1
                            ? QString("1 individual it names is not in the target panel; taken as unknown parents")
                            : QString("%1 individuals it names are not in the target panel; taken as unknown "
                                      "parents")
                                  .arg(parentsNotGenotyped.size()));
    if (childrenLeftOut > 0)
        findings.append(childrenLeftOut == 1
                            ? QString("1 individual it lists is not in the target panel; its line is left out")
                            : QString("%1 individuals it lists are not in the target panel; their lines are left "
                                      "out")
                                  .arg(childrenLeftOut));
    warning->clear();
    if (!findings.isEmpty())
        *warning = m_path + ": " + findings.join("; ");
    // "?" is never put into the set, so an unknown parent comes through unchanged.
    const auto known = [&](const QByteArray& parent) {
        return parentsNotGenotyped.contains(parent) ? QByteArray("?") : parent;
    };
    triples->clear();
    for (const QByteArray& sample : targetSamples) {
        // Such a sample could not be told from a missing parent in the triples.
        if (sample == "?") {
            *error = QString("the target sample name \"?\" cannot be used with a pedigree");
            return false;
        }
        // A target sample the pedigree does not list still gets a triple, with both parents
        // unknown, so that triples and samples stay in step.
        const auto entry = m_entries.constFind(sample);
        Triple triple;
        triple.sample = sample;
        triple.father = entry == m_entries.constEnd() ? QByteArray("?") : known(entry->father);
        triple.mother = entry == m_entries.constEnd() ? QByteArray("?") : known(entry->mother);
        triples->append(triple);
    }
    return true;
}
