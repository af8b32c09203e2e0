#pragma once

#include "core/values/TypedValue.h"

#include <QByteArray>
#include <QVector>

// Names under which convertValue's callers know the array conversions of
// TypedValue (TypedValue::toIntArray and its siblings).

inline QVector<int> convertToIntArray(const TypedValue& value, bool* ok)
{
    return value.toIntArray(ok);
}

inline QVector<float> convertToFloatArray(const TypedValue& value, bool* ok)
{
    return value.toFloatArray(ok);
}

inline QVector<double> convertToFloat64Array(const TypedValue& value, bool* ok)
{
    return value.toFloat64Array(ok);
}

inline QVector<char> convertToBoolArray(const TypedValue& value, bool* ok)
{
    return value.toBoolArray(ok);
}

inline QVector<QByteArray> convertToStringArray(const TypedValue& value, bool* ok)
{
    return value.toStringArray(ok);
}
