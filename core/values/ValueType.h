#ifndef CORE_VALUES_VALUETYPE_H
#define CORE_VALUES_VALUETYPE_H

#include <QString>

// Type code of a typed value. The scalar codes equal Qt's QMetaType ids of
// bool, int, qlonglong, double, QString, QByteArray and float.
enum ValueType : int {
    TypeInvalid = 0,
    TypeBool = 1,
    TypeInt = 2,
    TypeInt64 = 4,
    TypeFloat64 = 6,
    TypeString = 10,
    TypeByteArray = 12,
    TypeFloat = 38,
    TypeCategorical = 400,
    TypeKeyValuePairs = 401,
    TypeIntArray = 500,
    TypeFloatArray = 501,
    TypeFloat64Array = 502,
    TypeBoolArray = 503,
    TypeStringArray = 504,
    TypeCategoricalArray = 505,
    TypeKeyValuePairsArray = 506,
    TypeDataVector = 600,
    TypeCharacter = 800
};

// Display name of a type code; empty for codes that are not a ValueType.
QString typeName(int type);

#endif
