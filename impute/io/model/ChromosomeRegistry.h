#pragma once

#include <QByteArray>

class Marker;

// Process-wide table of chromosome names; everything else uses the indices.
class ChromosomeRegistry {
public:
    static int indexOf(const QByteArray& name);
    static int lookup(const QByteArray& name);
    // Empty for an unknown index.
    static QByteArray name(int index);
    static QByteArray name(const Marker& marker);
    static int count();
};
