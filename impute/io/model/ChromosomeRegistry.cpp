/*
 * Forwards every call to one name table shared by the whole process.
 */
#include "impute/io/model/ChromosomeRegistry.h"

#include "impute/io/model/Marker.h"
#include "impute/io/model/NameTable.h"

namespace {
NameTable& table()
{
    // Constructed on the first call, and the language guards that construction against concurrent
    // first calls.
    static NameTable instance;
    return instance;
}
}  // namespace

int ChromosomeRegistry::indexOf(const QByteArray& name) { return table().indexOf(name); }
int ChromosomeRegistry::lookup(const QByteArray& name) { return table().lookup(name); }
QByteArray ChromosomeRegistry::name(int index) { return table().name(index); }
QByteArray ChromosomeRegistry::name(const Marker& marker) { return table().name(marker.chromosome()); }
int ChromosomeRegistry::count() { return table().count(); }
