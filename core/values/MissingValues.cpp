/*
 * Defines what missing means for each value type, in both directions: setMissingOfType builds the
 * missing value and isMissing recognises it. Scalars use reserved constants or the missing text,
 * while arrays, pairs and columns count as missing when empty. The two switches have to stay in
 * step, so a new type needs a case in both.
 */
#include "core/values/MissingValues.h"

#include "core/values/TypedValue.h"

const QByteArray& missingText()
{
    // Built on the first call, so it is ready even for callers that run during static
    // initialisation.
    static const QByteArray text("?");
    return text;
}

TypedValue setMissingOfType(int type)
{
    switch (type) {
    case TypeBool: {
        // Starts from false to get a Bool value, then overwrites the payload, since a bool
        // argument has no room for a separate marker.
        TypedValue value(false);
        value.payload.boolValue = missingBool;
        return value;
    }
    case TypeInt: return TypedValue(missingInt);
    case TypeInt64: return TypedValue(missingInt64);
    case TypeFloat64: return TypedValue(missingFloat64);
    case TypeString: return TypedValue(missingText());
    // Needs the named factory because constructing from a QByteArray gives a String, as in the
    // case above.
    case TypeByteArray: return TypedValue::fromByteArray(QByteArray());
    case TypeFloat: return TypedValue(missingFloat);
    case TypeCategorical: return TypedValue(missingInt, missingText());
    case TypeKeyValuePairs: return TypedValue(KeyValuePairs());
    case TypeIntArray: return TypedValue(QVector<int>());
    case TypeFloatArray: return TypedValue(QVector<float>());
    case TypeFloat64Array: return TypedValue(QVector<double>());
    case TypeBoolArray: return TypedValue(QVector<char>());
    case TypeStringArray: return TypedValue(QVector<QByteArray>());
    case TypeCategoricalArray: return TypedValue(QVector<int>(), QVector<QByteArray>());
    case TypeKeyValuePairsArray: return TypedValue(QVector<KeyValuePairs>());
    case TypeDataVector: return TypedValue(DataVector());
    default: return TypedValue();
    }
}

bool isMissing(const TypedValue& value)
{
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeBool: return p.boolValue == missingBool;
    case TypeInt: return p.intValue == missingInt;
    case TypeInt64: return p.int64Value == missingInt64;
    // Anything below the marker counts too, such as negative infinity, whereas Float needs an
    // exact match.
    case TypeFloat64: return p.float64Value <= missingFloat64; // a NaN is not missing
    case TypeString: return p.bytes.isEmpty() || p.bytes == missingText();
    case TypeByteArray: return p.bytes.isEmpty();
    case TypeFloat: return p.floatValue == missingFloat;
    case TypeCategorical:
        // Either half is enough: code 3 with the label "?" is missing.
        return p.categorical.code == missingInt || p.categorical.label == missingText();
    case TypeKeyValuePairs: return p.keyValuePairs.keys.isEmpty();
    case TypeIntArray: return p.intArray.isEmpty();
    case TypeFloatArray: return p.floatArray.isEmpty();
    case TypeFloat64Array: return p.float64Array.isEmpty();
    case TypeBoolArray: return p.boolArray.isEmpty();
    case TypeStringArray: return p.stringArray.isEmpty();
    case TypeCategoricalArray: return p.categoricalArray.codes.isEmpty();
    case TypeKeyValuePairsArray: return p.keyValuePairsArray.isEmpty();
    case TypeDataVector: return p.dataVector.size() == 0;
    // A type without a case is never missing, not even the default value setMissingOfType returns
    // for it.
    default: return false;
    }
}
