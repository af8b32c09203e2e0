#pragma once

#include "core/values/TypedValue.h"

#include <QVector>

// Equality, ordering and hashing of lists of values; the single-value and
// column forms are the operators of TypedValue and DataVector.
//
// Ordering puts a floating-point NaN after every number (and after the
// missing value, which is the smallest number of its type); NaNs are
// equivalent to each other, so the ordering stays a strict weak order.

bool valueListEquals(const QVector<TypedValue>& a, const QVector<TypedValue>& b);
bool valueListLess(const QVector<TypedValue>& a, const QVector<TypedValue>& b);
uint valueListHash(const QVector<TypedValue>& values);

// For QHash and QSet of values; agrees with TypedValue::operator==.
inline uint qHash(const TypedValue& value, uint seed = 0)
{
    return value.hash() ^ seed;
}
