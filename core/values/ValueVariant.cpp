/*
 * Converts in both directions between tagged values and QVariant trees. On the way out the type
 * tag, or a column's element type, selects the one payload member to read, and small list builders
 * turn vectors into QVariantLists. On the way in the QVariant's own type selects the conversion,
 * and maps and lists call back into variantToValue for their contents, so nesting is followed to
 * its full depth. The round trip does not keep every type: a Float scalar leaves as a double and
 * returns as Float64, and a Categorical value leaves as its label and returns as a String.
 */
#include "core/values/ValueVariant.h"

#include "core/values/ConversionHelpers.h"
#include "core/values/MissingValues.h"
#include "core/values/ValueConversion.h"

#include <QVariantList>
#include <QVariantMap>

namespace {

// fromValue keeps the C++ element type, so a float element stays a float here although a scalar
// Float is widened to double. No element is compared with its missing marker; the marker goes out
// as an ordinary number.
template <class T>
QVariantList listOf(const QVector<T>& elements)
{
    QVariantList list;
    list.reserve(elements.size());
    for (const T& element : elements)
        list.append(QVariant::fromValue(element));
    return list;
}

// A Bool is stored as a char because it has three states. The missing marker has to be tested
// before the comparison with 0, or it could pass as a plain true or false.
QVariantList boolListOf(const QVector<char>& bytes)
{
    QVariantList list;
    list.reserve(bytes.size());
    for (char b : bytes)
        list.append(b == missingBool ? QVariant() : QVariant(b != 0));
    return list;
}

QVariantList textListOf(const QVector<QByteArray>& texts)
{
    QVariantList list;
    list.reserve(texts.size());
    for (const QByteArray& text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Codes index into labels. With the labels "a" and "b", code 1 gives "b", while -1 and 2 are out
// of range and give the missing text, so a bad code never reaches at().
QVector<QByteArray> categoryTextsOf(const QVector<int>& codes, const QVector<QByteArray>& labels)
{
    QVector<QByteArray> texts;
    texts.reserve(codes.size());
    for (int code : codes)
        texts.append(code >= 0 && code < labels.size() ? labels.at(code) : missingText());
    return texts;
}

QVariantList categoryListOf(const QVector<int>& codes, const QVector<QByteArray>& labels)
{
    return textListOf(categoryTextsOf(codes, labels));
}

// Column of array elements: one nested list per element.
template <class T, class ToList>
QVariantList nestedListOf(const QVector<QVector<T>>& arrays, ToList toList)
{
    QVariantList list;
    list.reserve(arrays.size());
    // The inner list is wrapped in a QVariant because appending a QVariantList directly would join
    // its elements to the outer list: {1, 2} and {3} must give two entries, not three.
    for (const QVector<T>& array : arrays)
        list.append(QVariant(toList(array)));
    return list;
}

// Constructing from false sets the Bool type; the payload is then overwritten so that the byte is
// kept as it is instead of being reduced to 0 or 1.
TypedValue boolByte(char byte)
{
    TypedValue value(false);
    value.payload.boolValue = byte;
    return value;
}

TypedValue pairsOfMap(const QVariantMap& map)
{
    KeyValuePairs pairs;
    // A QVariantMap iterates in ascending key order, so the pairs come out sorted by key, whatever
    // order they had before entering the map.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        pairs.append(it.key().toUtf8(), variantToValue(it.value()));
    return TypedValue(pairs);
}

// Bytes of a text element; other elements give their text form.
QByteArray textOf(const TypedValue& element)
{
    if (element.type == TypeString || element.type == TypeByteArray)
        return element.payload.bytes;
    return convertValue(element, TypeString).payload.bytes;
}

TypedValue arrayOfList(const QVariantList& list)
{
    // Without a first element there is nothing to take a type from, so an empty list becomes an
    // empty string array. This also keeps first() below from being called on an empty vector.
    if (list.isEmpty())
        return TypedValue(QVector<QByteArray>());
    // Every element is converted before the array type is chosen, since the choice rests on the
    // converted type of the first one. A list of 1 and "7" is therefore an Int array, and "7" goes
    // through asInt.
    QVector<TypedValue> elements;
    elements.reserve(list.size());
    for (const QVariant& variant : list)
        elements.append(variantToValue(variant));
    // An element that does not convert becomes a missing element; the
    // converters' ok flags are not looked at.
    switch (elements.first().type) {
    case TypeBool:
        return TypedValue(mapElements<char>(elements, [](const TypedValue& e) { return e.asBool(nullptr); }));
    case TypeInt:
        return TypedValue(mapElements<int>(elements, [](const TypedValue& e) { return e.asInt(nullptr); }));
    case TypeFloat64:
        return TypedValue(mapElements<double>(elements, [](const TypedValue& e) { return e.asDouble(nullptr); }));
    case TypeFloat:
        return TypedValue(mapElements<float>(elements, [](const TypedValue& e) { return e.asFloat(nullptr); }));
    case TypeString:
    case TypeByteArray:
        return TypedValue(mapElements<QByteArray>(elements, textOf));
    // The first element alone decides: if it is a map or a nested list, the whole list gives a
    // default TypedValue, whatever follows.
    default:
        return TypedValue();
    }
}

} // namespace

QVariant valueToVariant(const TypedValue& value)
{
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeBool:
        return p.boolValue == missingBool ? QVariant() : QVariant(p.boolValue != 0);
    case TypeInt:
        return p.intValue == missingInt ? QVariant() : QVariant(p.intValue);
    case TypeInt64:
        return p.int64Value == missingInt64 ? QVariant() : QVariant(qlonglong(p.int64Value));
    case TypeFloat64:
        // Everything at or below the marker counts as missing, not just the marker itself. NaN
        // compares false and so passes through as a number.
        return p.float64Value <= missingFloat64 ? QVariant() : QVariant(p.float64Value);
    case TypeFloat:
        return p.floatValue == missingFloat ? QVariant() : QVariant(double(p.floatValue));
    case TypeString:
        // Text is decoded into a QString, while a Byte Array below is handed over undecoded, so
        // bytes that are not valid UTF-8 survive only there.
        return QString::fromUtf8(p.bytes);
    case TypeByteArray:
        return p.bytes;
    case TypeCategorical:
        return QString::fromUtf8(p.categorical.label);
    case TypeKeyValuePairs:
        return keyValuePairsToVariant(p.keyValuePairs);
    case TypeIntArray:
        return listOf(p.intArray);
    case TypeFloatArray:
        return listOf(p.floatArray);
    case TypeFloat64Array:
        return listOf(p.float64Array);
    case TypeBoolArray:
        return boolListOf(p.boolArray);
    case TypeStringArray:
        return textListOf(p.stringArray);
    case TypeCategoricalArray:
        return categoryListOf(p.categoricalArray.codes, p.categoricalArray.labels);
    case TypeKeyValuePairsArray: {
        QVariantList list;
        list.reserve(p.keyValuePairsArray.size());
        for (const KeyValuePairs& pairs : p.keyValuePairsArray)
            list.append(keyValuePairsToVariant(pairs));
        return list;
    }
    case TypeDataVector:
        return columnToVariant(p.dataVector);
    default:
        return QVariant();
    }
}

QVariant keyValuePairsToVariant(const KeyValuePairs& pairs)
{
    QVariantMap map;
    // Keys and values are separate vectors; the shorter one sets the count, so a key without a
    // value, or the reverse, is dropped.
    const int n = qMin(pairs.keys.size(), pairs.values.size());
    for (int i = 0; i < n; ++i)
        map.insert(QString::fromUtf8(pairs.keys.at(i)), valueToVariant(pairs.values.at(i)));
    return map;
}

QVariant columnToVariant(const DataVector& column)
{
    const DataVectorElements& e = column.elements;
    const QVector<QByteArray>& labels = column.labels;
    switch (column.elementType) {
    case TypeBool:
        return boolListOf(e.bools);
    case TypeInt:
        return listOf(e.ints);
    case TypeInt64:
        return listOf(e.int64s);
    case TypeFloat64:
        return listOf(e.float64s);
    case TypeFloat:
        return listOf(e.floats);
    case TypeString:
        return textListOf(e.strings);
    case TypeCategorical:
        // Categorical columns keep their codes in the int storage, so the element type alone tells
        // them from Int columns. The labels belong to the column and are shared by all its
        // elements, also by the arrays of a Categorical Array column.
        return categoryListOf(e.ints, labels);
    case TypeIntArray:
        return nestedListOf(e.intArrays, listOf<int>);
    case TypeFloatArray:
        return nestedListOf(e.floatArrays, listOf<float>);
    case TypeFloat64Array:
        return nestedListOf(e.float64Arrays, listOf<double>);
    case TypeBoolArray:
        return nestedListOf(e.boolArrays, boolListOf);
    case TypeStringArray:
        return nestedListOf(e.stringArrays, textListOf);
    case TypeCategoricalArray:
        return nestedListOf(e.intArrays,
                            [&labels](const QVector<int>& codes) { return categoryListOf(codes, labels); });
    case TypeCharacter:
        return e.characters;
    default:
        // This 0 is a valid QVariant, so isValid() does not reveal an unsupported column.
        return QVariant(0);
    }
}

TypedValue variantToValue(const QVariant& variant)
{
    // Read before any conversion, because toInt() or toBool() on a null QVariant gives 0 or false,
    // which could not be told from real data. Maps and lists ignore the flag: a null list converts
    // like an empty one.
    const bool null = variant.isNull();
    switch (variant.userType()) {
    case QMetaType::Bool:
        return null ? setMissingOfType(TypeBool) : TypedValue(variant.toBool());
    case QMetaType::Int:
        return null ? setMissingOfType(TypeInt) : TypedValue(variant.toInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return null ? setMissingOfType(TypeInt64) : TypedValue(qint64(variant.toLongLong()));
    case QMetaType::Double:
        return null ? setMissingOfType(TypeFloat64) : TypedValue(variant.toDouble());
    case QMetaType::Float:
        return null ? setMissingOfType(TypeFloat) : TypedValue(variant.toFloat());
    case QMetaType::QChar: {
        if (null)
            return setMissingOfType(TypeBool);
        // A character becomes a Bool value holding its code: 'A' is stored as byte 65. Codes above
        // 255 do not fit in the byte and are stored as 0.
        const ushort code = variant.toChar().unicode();
        return boolByte(code <= 255 ? char(code) : 0);
    }
    case QMetaType::QString:
        return null ? setMissingOfType(TypeString) : TypedValue(variant.toByteArray());
    case QMetaType::QByteArray:
        return null ? setMissingOfType(TypeString) : TypedValue::fromByteArray(variant.toByteArray());
    case QMetaType::QVariantMap:
        return pairsOfMap(variant.toMap());
    case QMetaType::QVariantList:
        return arrayOfList(variant.toList());
    default:
        return TypedValue();
    }
}
