#pragma once

#include "core/values/MissingValues.h"
#include "core/values/ValueType.h"

#include <QVector>

// Small steps shared by the value and array conversions; internal to
// core/values.

inline void setOk(bool* ok, bool value)
{
    if (ok)
        *ok = value;
}

template <class Out, class In, class Convert>
QVector<Out> mapElements(const QVector<In>& in, Convert convert)
{
    QVector<Out> out;
    out.reserve(in.size());
    for (const In& element : in)
        out.append(convert(element));
    return out;
}

inline bool isArrayType(int type)
{
    return type >= TypeIntArray && type <= TypeCategoricalArray;
}

// Booleans from numbers accept only 0 and 1 on the strict paths.
template <class T>
char strictBool(T x)
{
    return x == T(0) ? 0 : x == T(1) ? 1 : missingBool;
}
