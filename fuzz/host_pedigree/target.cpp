// The stand-in host's pedigree reader over arbitrary text, then the triples
// for the names the text holds and for a fixed sample list. An input that
// starts with "-" is first a host command line, one argument a line up to an
// empty line, and the rest the text of the pedigree it names.
#include "standins/host/HostOptions.h"
#include "standins/host/Pedigree.h"

#include <QSet>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

// Returns false when the command line is refused or names no pedigree.
bool readCommandLine(QByteArray* text, QString* pedigreeName)
{
    const int end = text->indexOf("\n\n");
    const QByteArray lines = end < 0 ? *text : text->left(end);
    *text = end < 0 ? QByteArray() : text->mid(end + 2);
    QStringList arguments = {"imputehost"};
    for (const QByteArray& line : lines.split('\n'))
        arguments.append(QString::fromUtf8(line));
    HostOptions options;
    QString error;
    if (!options.parse(arguments, &error)) {
        if (error.isEmpty() && !options.help)
            abort(); // a refusal always says why
        return false;
    }
    if (options.target.isEmpty() || options.out.isEmpty())
        abort(); // a run needs both
    *pedigreeName = options.pedigree;
    return options.usePedigree();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray text(reinterpret_cast<const char*>(data), int(size));
    QString name = "fuzz.fam";
    if (text.startsWith('-') && !readCommandLine(&text, &name))
        return 0;
    Pedigree pedigree;
    QString error;
    if (!pedigree.parse(text, name, &error)) {
        if (error.isEmpty())
            abort(); // a refusal always says why
        return 0;
    }
    QList<QByteArray> names;
    QSet<QByteArray> seen;
    for (const QByteArray& line : text.split('\n')) {
        if (line.simplified().startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        for (int f = 1; f < 4 && f < fields.size(); ++f) {
            // "?" is how a missing parent is served, never a name; 0, -9 and
            // . are how a pedigree writes one.
            const QByteArray& field = fields.at(f);
            const bool unknown = field == "0" || field == "?" || (f > 1 && (field == "-9" || field == "."));
            if (!unknown && !seen.contains(field)) {
                seen.insert(fields.at(f));
                names.append(fields.at(f));
            }
        }
    }
    QList<Pedigree::Triple> triples;
    QString warning;
    if (pedigree.triplesFor(names, &triples, &warning, &error) && triples.size() != names.size())
        abort();
    // Some of the individuals are not genotyped: their children's parents are unknown.
    const QList<QByteArray> some = names.mid(0, names.size() / 2);
    if (pedigree.triplesFor(some, &triples, &warning, &error)) {
        if (triples.size() != some.size() || (some.size() < names.size() && warning.isEmpty()))
            abort();
        const QSet<QByteArray> genotyped(some.begin(), some.end());
        for (const Pedigree::Triple& triple : triples)
            for (const QByteArray& parent : {triple.father, triple.mother})
                if (parent != "?" && !genotyped.contains(parent))
                    abort();
    }
    pedigree.triplesFor({"A", "B", "C"}, &triples, &warning, &error);
    return 0;
}
