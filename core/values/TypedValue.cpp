/*
 * Manages the life of the object held in the payload union of a TypedValue. The union constructs
 * and destroys nothing itself, so the constructors build the container that matches type with
 * placement new, copyPayload does the same for copies, and releasePayload runs the matching
 * destructor. Assignment releases and then copies, and type says throughout which member is live.
 * A helper at the end turns the codes of a categorical array into label texts.
 */
#include "core/values/TypedValue.h"

#include <new>

TypedValue::TypedValue()
    : type(TypeInvalid)
{
    payload.int64Value = 0;
}

TypedValue::TypedValue(int value)
    : type(TypeInt)
{
    // Clears all eight bytes first, because copyPayload copies a scalar through int64Value and the
    // int fills only part of it.
    payload.int64Value = 0;
    payload.intValue = value;
}

TypedValue::TypedValue(qint64 value)
    : type(TypeInt64)
{
    payload.int64Value = value;
}

TypedValue::TypedValue(float value)
    : type(TypeFloat)
{
    payload.int64Value = 0;
    payload.floatValue = value;
}

TypedValue::TypedValue(double value)
    : type(TypeFloat64)
{
    payload.float64Value = value;
}

TypedValue::TypedValue(bool value)
    : type(TypeBool)
{
    payload.int64Value = 0;
    payload.boolValue = value ? 1 : 0;
}

TypedValue::TypedValue(const QByteArray& text)
    : type(TypeString)
{
    // The union starts no QByteArray, and a plain assignment would act on an object that was never
    // constructed, so it is built in place.
    new (&payload.bytes) QByteArray(text);
}

TypedValue::TypedValue(int code, const QByteArray& label)
    : type(TypeCategorical)
{
    new (&payload.categorical) CategoricalPayload{ code, label };
}

TypedValue::TypedValue(const QVector<int>& codes, const QVector<QByteArray>& labels)
    : type(TypeCategoricalArray)
{
    // Codes are not checked against the labels here; categoricalArrayTexts copes with those that
    // index none.
    new (&payload.categoricalArray) CategoricalArrayPayload{ codes, labels };
}

TypedValue::TypedValue(const QVector<int>& ints)
    : type(TypeIntArray)
{
    new (&payload.intArray) QVector<int>(ints);
}

TypedValue::TypedValue(const QVector<float>& floats)
    : type(TypeFloatArray)
{
    new (&payload.floatArray) QVector<float>(floats);
}

TypedValue::TypedValue(const QVector<double>& float64s)
    : type(TypeFloat64Array)
{
    new (&payload.float64Array) QVector<double>(float64s);
}

TypedValue::TypedValue(const QVector<char>& bools)
    : type(TypeBoolArray)
{
    new (&payload.boolArray) QVector<char>(bools);
}

TypedValue::TypedValue(const QVector<QByteArray>& strings)
    : type(TypeStringArray)
{
    new (&payload.stringArray) QVector<QByteArray>(strings);
}

TypedValue::TypedValue(const KeyValuePairs& pairs)
    : type(TypeKeyValuePairs)
{
    new (&payload.keyValuePairs) KeyValuePairs(pairs);
}

TypedValue::TypedValue(const QVector<KeyValuePairs>& pairsArray)
    : type(TypeKeyValuePairsArray)
{
    new (&payload.keyValuePairsArray) QVector<KeyValuePairs>(pairsArray);
}

TypedValue::TypedValue(const DataVector& column)
    : type(TypeDataVector)
{
    new (&payload.dataVector) DataVector(column); // shares the storage
}

TypedValue TypedValue::fromByteArray(const QByteArray& bytes)
{
    // Built as a String and then relabelled, which works because both types keep their data in
    // payload.bytes and share the cases in copyPayload and releasePayload.
    TypedValue value(bytes);
    value.type = TypeByteArray;
    return value;
}

TypedValue::TypedValue(const TypedValue& other)
    : type(TypeInvalid)
{
    copyPayload(other);
}

TypedValue& TypedValue::operator=(const TypedValue& other)
{
    if (this == &other)
        return *this;
    // other may live inside this value's own payload: hold a copy before
    // releasing anything.
    const TypedValue keep(other);
    // Release must come before the copy, since copyPayload constructs over whatever is there
    // without destroying it.
    releasePayload();
    copyPayload(keep);
    return *this;
}

TypedValue::~TypedValue()
{
    // The union's own destructor is empty, so a live container would leak without this call.
    releasePayload();
}

// The payload must hold no live container on entry. A new container type needs a case here and in
// releasePayload: under default its pointer would be copied as plain bits, with no reference
// counted.
void TypedValue::copyPayload(const TypedValue& other)
{
    switch (other.type) {
    case TypeString:
    case TypeByteArray:
        new (&payload.bytes) QByteArray(other.payload.bytes);
        break;
    case TypeCategorical:
        new (&payload.categorical) CategoricalPayload(other.payload.categorical);
        break;
    case TypeIntArray:
        new (&payload.intArray) QVector<int>(other.payload.intArray);
        break;
    case TypeFloatArray:
        new (&payload.floatArray) QVector<float>(other.payload.floatArray);
        break;
    case TypeFloat64Array:
        new (&payload.float64Array) QVector<double>(other.payload.float64Array);
        break;
    case TypeBoolArray:
        new (&payload.boolArray) QVector<char>(other.payload.boolArray);
        break;
    case TypeStringArray:
        new (&payload.stringArray) QVector<QByteArray>(other.payload.stringArray);
        break;
    case TypeCategoricalArray:
        new (&payload.categoricalArray) CategoricalArrayPayload(other.payload.categoricalArray);
        break;
    case TypeKeyValuePairs:
        new (&payload.keyValuePairs) KeyValuePairs(other.payload.keyValuePairs);
        break;
    case TypeKeyValuePairsArray:
        new (&payload.keyValuePairsArray) QVector<KeyValuePairs>(other.payload.keyValuePairsArray);
        break;
    case TypeDataVector:
        new (&payload.dataVector) DataVector(other.payload.dataVector);
        break;
    default:
        payload.int64Value = other.payload.int64Value; // scalars: the bits
        break;
    }
    // Set last: if a container copy throws, type is still TypeInvalid and the destructor has
    // nothing to destroy.
    type = other.type;
}

void TypedValue::releasePayload()
{
    switch (type) {
    case TypeString:
    case TypeByteArray:
        payload.bytes.~QByteArray();
        break;
    case TypeCategorical:
        payload.categorical.~CategoricalPayload();
        break;
    case TypeIntArray:
        payload.intArray.~QVector<int>();
        break;
    case TypeFloatArray:
        payload.floatArray.~QVector<float>();
        break;
    case TypeFloat64Array:
        payload.float64Array.~QVector<double>();
        break;
    case TypeBoolArray:
        payload.boolArray.~QVector<char>();
        break;
    case TypeStringArray:
        payload.stringArray.~QVector<QByteArray>();
        break;
    case TypeCategoricalArray:
        payload.categoricalArray.~CategoricalArrayPayload();
        break;
    case TypeKeyValuePairs:
        payload.keyValuePairs.~KeyValuePairs();
        break;
    case TypeKeyValuePairsArray:
        payload.keyValuePairsArray.~QVector<KeyValuePairs>();
        break;
    case TypeDataVector:
        payload.dataVector.~DataVector();
        break;
    default:
        break;
    }
    // Leaves the same state as the default constructor, so a second release does nothing and a
    // payload can be built anew.
    type = TypeInvalid;
    payload.int64Value = 0;
}

QVector<QByteArray> categoricalArrayTexts(const TypedValue& value)
{
    if (value.type != TypeCategoricalArray)
        return QVector<QByteArray>();
    const QVector<int>& codes = value.payload.categoricalArray.codes;
    const QVector<QByteArray>& labels = value.payload.categoricalArray.labels;
    // Every element starts as "?" and only a code that indexes a label replaces it: codes {1,
    // INT_MIN, 5} with labels {a, b} give {b, ?, ?}.
    QVector<QByteArray> texts(codes.size(), missingText());
    for (int i = 0; i < codes.size(); ++i) {
        const int code = codes.at(i);
        if (code != missingInt && code >= 0 && code < labels.size())
            texts[i] = labels.at(code);
    }
    return texts;
}
