#pragma once

#include <QByteArray>
#include <QList>

// Allele lists of single-base alleles (A,G / C,T ...) recur at nearly every
// marker of a panel. Records keep one shared copy of each such list rather
// than a list and a string per allele of their own.
class SharedAlleles {
public:
    // An equal list: shared with earlier equal lists when it has at most four
    // alleles of one byte each, else the list itself.
    static QList<QByteArray> of(const QList<QByteArray>& alleles);
};
