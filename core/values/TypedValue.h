#ifndef CORE_VALUES_TYPEDVALUE_H
#define CORE_VALUES_TYPEDVALUE_H

#include "core/values/DataVector.h"
#include "core/values/KeyValuePairs.h"
#include "core/values/MissingValues.h"
#include "core/values/ValueType.h"

#include <QByteArray>
#include <QVector>

struct CategoricalPayload {
    int code;
    QByteArray label;
};

struct CategoricalArrayPayload {
    QVector<int> codes;
    QVector<QByteArray> labels;
};

// Payload of a TypedValue; the live member is chosen by TypedValue::type.
// String and Byte Array both use bytes.
union ValuePayload {
    ValuePayload() {}
    ~ValuePayload() {}

    char boolValue; // 0 false, 1 true, 2 missing
    int intValue;
    qint64 int64Value;
    double float64Value;
    float floatValue;
    QByteArray bytes;
    CategoricalPayload categorical;
    QVector<int> intArray;
    QVector<float> floatArray;
    QVector<double> float64Array;
    QVector<char> boolArray;
    QVector<QByteArray> stringArray;
    CategoricalArrayPayload categoricalArray;
    KeyValuePairs keyValuePairs;
    QVector<KeyValuePairs> keyValuePairsArray;
    DataVector dataVector;
};

// A value of one ValueType. Copies share the payload's containers.
class TypedValue
{
public:
    TypedValue(); // TypeInvalid
    explicit TypedValue(int value);
    explicit TypedValue(qint64 value);
    explicit TypedValue(float value);
    explicit TypedValue(double value);
    explicit TypedValue(bool value);
    explicit TypedValue(const QByteArray& text); // TypeString
    TypedValue(const char*) = delete; // would silently become a Bool
    TypedValue(int code, const QByteArray& label);
    TypedValue(const QVector<int>& codes, const QVector<QByteArray>& labels);
    explicit TypedValue(const QVector<int>& ints);
    explicit TypedValue(const QVector<float>& floats);
    explicit TypedValue(const QVector<double>& float64s);
    explicit TypedValue(const QVector<char>& bools);
    explicit TypedValue(const QVector<QByteArray>& strings);
    explicit TypedValue(const KeyValuePairs& pairs);
    explicit TypedValue(const QVector<KeyValuePairs>& pairsArray);
    explicit TypedValue(const DataVector& column);

    static TypedValue fromByteArray(const QByteArray& bytes);

    TypedValue(const TypedValue& other);
    TypedValue& operator=(const TypedValue& other);
    ~TypedValue();

    // Equality, ordering and hash (ValueCompare.cpp); the text shown for the
    // value: a String as stored, anything else as valueToText (ValueText.cpp).
    bool operator==(const TypedValue& other) const;
    bool operator!=(const TypedValue& other) const;
    bool operator<(const TypedValue& other) const;
    uint hash() const;
    QByteArray displayText(bool* ok = nullptr) const;

    // The payload in place; the caller checks type first.
    KeyValuePairs& keyValuePairs() { return payload.keyValuePairs; }
    const KeyValuePairs& keyValuePairs() const { return payload.keyValuePairs; }
    QVector<KeyValuePairs>& keyValuePairsArray() { return payload.keyValuePairsArray; }
    const QVector<KeyValuePairs>& keyValuePairsArray() const { return payload.keyValuePairsArray; }

    // Conversions (ValueConversion.cpp, ArrayConversion.cpp). ok is set to
    // true first; null is allowed. The rounding family rounds floats half up,
    // the as* converters truncate toward zero.
    int toIntRounded(bool* ok = nullptr) const;
    qint64 toInt64Rounded(bool* ok = nullptr) const;
    char toBool(bool* ok = nullptr) const; // 0, 1, or 2 for neither
    double asDouble(bool* ok) const;
    int asInt(bool* ok) const;
    float asFloat(bool* ok) const;
    char asBool(bool* ok) const;
    QVector<int> toIntArray(bool* ok) const;
    QVector<float> toFloatArray(bool* ok) const;
    QVector<double> toFloat64Array(bool* ok) const;
    QVector<char> toBoolArray(bool* ok) const;
    QVector<QByteArray> toStringArray(bool* ok) const;

    // Estimated payload bytes (MemorySize.cpp).
    unsigned int memorySize() const;

    ValuePayload payload;
    int type;

private:
    void copyPayload(const TypedValue& other);
    void releasePayload();
};

// Label text of every element of a Categorical Array value ("?" for missing
// codes and codes that index no label); empty for other types.
QVector<QByteArray> categoricalArrayTexts(const TypedValue& value);

#endif
