#pragma once

#include <QByteArray>

// Process-wide table of sample names; everything else uses the indices.
class SampleRegistry {
public:
    static int indexOf(const QByteArray& name);
    // -1 for "?" (a missing parent), else indexOf.
    static int parentIndex(const QByteArray& name);
    // -1 for "0", else indexOf.
    static int parentIndexZeroMissing(const QByteArray& name);
    static int lookup(const QByteArray& name);
    // Empty for an index that is not in the table (such as -1 for a sample
    // the host named "?"), so callers can report it instead of crashing.
    static QByteArray name(int index);
    static int count();
};
