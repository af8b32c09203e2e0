// The stand-in host's pedigree reader over arbitrary text, then the triples
// for the names the text holds and for a fixed sample list.
#include "standins/host/Pedigree.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    Pedigree pedigree;
    QString error;
    if (!pedigree.parse(text, "fuzz.fam", &error)) {
        if (error.isEmpty())
            abort(); // a refusal always says why
        return 0;
    }
    QList<QByteArray> names;
    QSet<QByteArray> seen;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        for (int f = 1; f < 4 && f < fields.size(); ++f) {
            if (fields.at(f) != "0" && !seen.contains(fields.at(f))) {
                seen.insert(fields.at(f));
                names.append(fields.at(f));
            }
        }
    }
    QList<Pedigree::Triple> triples;
    if (pedigree.triplesFor(names, &triples, &error) && triples.size() != names.size())
        abort();
    pedigree.triplesFor({"A", "B", "C"}, &triples, &error);
    return 0;
}
