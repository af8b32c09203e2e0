#pragma once

#include "core/values/TypedValue.h"

#include <QVector>

// Conversion between value types. Two families of number conversion stand
// side by side: convertValue and TypedValue::toIntRounded/toInt64Rounded
// round floats half up to integers; the element converters
// (TypedValue::asInt and its siblings) and the list converters below
// truncate toward zero.
//
// ok is set to true first and to false when the source type has no
// conversion, text is no number, or a float has no integer value in the
// target's range (NaN, infinities, too large). A missing source is no
// failure. A null ok is allowed everywhere.

// A new value of the target type: the target's missing value for a missing
// or TypeInvalid source (ok true), or TypeInvalid when the target is not a
// convertible type and differs from the source's.
TypedValue convertValue(const TypedValue& value, int target, bool* ok = nullptr);

// One element per element of an array value (500 to 505), in order; any
// other value gives one element, the matching TypedValue::as* result.
QVector<double> valueToDoubleList(const TypedValue& value, bool* ok);
QVector<int> valueToIntList(const TypedValue& value, bool* ok);
QVector<float> valueToFloatList(const TypedValue& value, bool* ok);
QVector<char> valueToBoolList(const TypedValue& value, bool* ok);
