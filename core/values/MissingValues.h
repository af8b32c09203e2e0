#ifndef CORE_VALUES_MISSINGVALUES_H
#define CORE_VALUES_MISSINGVALUES_H

#include <QByteArray>
#include <QtGlobal>
#include <cfloat>
#include <climits>
#include <limits>

class TypedValue;

// Reserved sentinels that stand for "no value" inside each payload type.
constexpr char missingBool = 2;
constexpr int missingInt = INT_MIN;
constexpr qint64 missingInt64 = Q_INT64_C(-9223372036854775807); // 0x8000000000000001
constexpr float missingFloat = -FLT_MAX;
constexpr double missingFloat64 = -std::numeric_limits<double>::infinity();

// The shared text "?": missing String, label of the missing Categorical value
// and default missing text. A function-local static, so code running during
// static initialisation of other files sees it constructed.
const QByteArray& missingText();

// The missing value of a type code; TypeInvalid for codes without one.
TypedValue setMissingOfType(int type);

bool isMissing(const TypedValue& value);

#endif
