/*
 * Forwards name and index queries to one table that all callers in the process share, after
 * filtering out the marks that stand for a missing parent.
 */
#include "impute/io/model/SampleRegistry.h"

#include "impute/io/model/NameTable.h"

namespace {
NameTable& table()
{
    // Built on the first call, so static initialisers elsewhere can use the registry whatever
    // their order.
    static NameTable instance;
    return instance;
}
}  // namespace

int SampleRegistry::indexOf(const QByteArray& name) { return table().indexOf(name); }

int SampleRegistry::parentIndex(const QByteArray& name)
{
    return name == "?" ? -1 : table().indexOf(name);
}

int SampleRegistry::parentIndexZeroMissing(const QByteArray& name)
{
    // Only "0" counts as missing here; "?" is passed to the table like any other name.
    return name == "0" ? -1 : table().indexOf(name);
}

int SampleRegistry::lookup(const QByteArray& name) { return table().lookup(name); }
QByteArray SampleRegistry::name(int index) { return table().name(index); }
int SampleRegistry::count() { return table().count(); }
