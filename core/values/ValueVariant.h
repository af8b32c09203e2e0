#pragma once

#include "core/values/DataVector.h"
#include "core/values/KeyValuePairs.h"
#include "core/values/TypedValue.h"

#include <QVariant>

// The bridge between typed values and QVariant trees (scalars, QString,
// QByteArray, QVariantList, QVariantMap). Text crosses as UTF-8. Nothing
// fails: what has no counterpart becomes an invalid QVariant, the int 0 (an
// unsupported column) or a TypeInvalid value.

// Missing scalar numbers and Bools give an invalid QVariant; missing text,
// Categorical values and array elements other than Bool pass as stored.
QVariant valueToVariant(const TypedValue& value);

// A QVariantMap; a key met again replaces the earlier value.
QVariant keyValuePairsToVariant(const KeyValuePairs& pairs);

// As a rule a QVariantList, one entry per element; a Character column gives
// one QByteArray.
QVariant columnToVariant(const DataVector& column);

// A null QVariant of a supported kind gives the missing value of its type.
// A list takes its element type from its first element.
TypedValue variantToValue(const QVariant& variant);
