/*
 * Turns a numeric type code into a fixed English display name with a single switch that keeps no
 * state.
 */
#include "core/values/ValueType.h"

// The parameter is a plain int, so a code outside ValueType can be passed without a check: 38
// gives "Float", while 3, which no enumerator has, falls to the default and gives a null QString.
// A type added to the enum needs a case here too, or its name stays empty.
QString typeName(int type)
{
    switch (type) {
    case TypeInvalid: return QStringLiteral("Invalid Data");
    case TypeBool: return QStringLiteral("Bool");
    case TypeInt: return QStringLiteral("Int");
    case TypeInt64: return QStringLiteral("Int64");
    case TypeFloat64: return QStringLiteral("Float64");
    case TypeString: return QStringLiteral("String");
    case TypeByteArray: return QStringLiteral("Byte Array");
    case TypeFloat: return QStringLiteral("Float");
    case TypeCategorical: return QStringLiteral("Categorical");
    case TypeKeyValuePairs: return QStringLiteral("Key Value Pairs");
    case TypeIntArray: return QStringLiteral("Int Array");
    case TypeFloatArray: return QStringLiteral("Float Array");
    case TypeFloat64Array: return QStringLiteral("Float64 Array");
    case TypeBoolArray: return QStringLiteral("Bool Array");
    case TypeStringArray: return QStringLiteral("String Array");
    case TypeCategoricalArray: return QStringLiteral("Categorical Array");
    case TypeKeyValuePairsArray: return QStringLiteral("Array of Key Value Pairs");
    case TypeDataVector: return QStringLiteral("Vector of Data");
    case TypeCharacter: return QStringLiteral("Character");
    default: return QString();
    }
}
