/*
 * Converts list fields between the QVector held in the property's QVariant, the TypedValue data
 * form and a list of element texts. Reading picks a branch by the value's type: the text, integer,
 * real and boolean lists fall back on packedListBytes and an unpack helper when the value is not
 * their array type, while the enum list goes through its name table instead. *out is written once
 * the whole list has been accepted, so a refusal leaves it as it was.
 */
#include "core/framework/MetaTypeList.h"

#include "core/framework/MetaTypeScalar.h"
#include "core/values/MissingValues.h"

#include <QtEndian>
#include <cstring>

namespace {

const char base64Prefix[] = "__base64_data__";

// Splits at zero bytes and decodes each piece as UTF-8. The bytes "a", 0, 0, "b", 0 give "a", an
// empty text and "b": a zero byte ends an element, so the final one adds no empty text behind it.
// Empty input gives an empty list.
QVector<QString> unpackTexts(const QByteArray& bytes)
{
    QVector<QString> texts;
    int start = 0;
    while (start < bytes.size()) {
        int nul = bytes.indexOf('\0', start);
        // The last element may come without its zero byte. Taking the end of the buffer as its end
        // keeps it, and start then lands past the size and stops the loop.
        if (nul < 0)
            nul = bytes.size();
        texts.append(QString::fromUtf8(bytes.constData() + start, nul - start));
        start = nul + 1;
    }
    return texts;
}

// Four bytes per element, low byte first whatever the host's order. The division drops an
// incomplete tail, so 10 bytes give two elements and the last two bytes are ignored.
QVector<int> unpackInts(const QByteArray& bytes)
{
    QVector<int> ints(bytes.size() / 4);
    for (int i = 0; i < ints.size(); ++i)
        ints[i] = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
    return ints;
}

QVector<double> unpackDoubles(const QByteArray& bytes)
{
    QVector<double> doubles(bytes.size() / 8);
    for (int i = 0; i < doubles.size(); ++i) {
        // The eight bytes are put in order as an integer and the bit pattern is then copied into
        // the double; a plain conversion would turn the bits into a numeric value instead.
        const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + 8 * i);
        std::memcpy(&doubles[i], &bits, sizeof bits);
    }
    return doubles;
}

// One byte per element. The test is for exactly 1, so a byte such as 2 reads as false rather than
// as true.
QVector<bool> unpackBools(const QByteArray& bytes)
{
    QVector<bool> bools(bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        bools[i] = bytes.at(i) == 1;
    return bools;
}

} // namespace

// Callers test for their own array type first and come here for what is left. *bytes is written
// only when the result is true, and the caller still has to split the bytes by its element type.
bool packedListBytes(const TypedValue& value, QByteArray* bytes)
{
    if (value.type == TypeByteArray) {
        *bytes = value.payload.bytes;
        return true;
    }
    // sizeof counts the literal's closing zero byte, so 16 - 1 = 15 characters are skipped.
    // Without the subtraction the first Base64 character would be lost.
    if (value.type == TypeString && value.payload.bytes.startsWith(base64Prefix)) {
        *bytes = QByteArray::fromBase64(value.payload.bytes.mid(int(sizeof base64Prefix) - 1));
        return true;
    }
    return false;
}

// ---- Text list

MetaTypeStringList::MetaTypeStringList(const QString& name, const QString& title,
                                       const QString& description)
    : MetaTypeUnitList("stringlist", name, title, description)
{
}

// Data elements are UTF-8 bytes, as toData writes them, so both directions must keep the same
// encoding.
bool MetaTypeStringList::fromData(const TypedValue& value, QVariant* out) const
{
    QVector<QString> texts;
    QByteArray bytes;
    if (value.type == TypeStringArray) {
        for (const QByteArray& element : value.payload.stringArray)
            texts.append(QString::fromUtf8(element));
    } else if (packedListBytes(value, &bytes)) {
        texts = unpackTexts(bytes);
    } else {
        return false;
    }
    *out = QVariant::fromValue(texts);
    return true;
}

TypedValue MetaTypeStringList::toData(const QVariant& value) const
{
    QVector<QByteArray> elements;
    for (const QString& text : value.value<QVector<QString>>())
        elements.append(text.toUtf8());
    return TypedValue(elements);
}

// Every text is an acceptable element, an empty one included, so there is nothing to refuse.
bool MetaTypeStringList::fromStringList(const QStringList& texts, QVariant* out) const
{
    *out = QVariant::fromValue(texts.toVector());
    return true;
}

QStringList MetaTypeStringList::toStringList(const QVariant& value) const
{
    return value.value<QVector<QString>>().toList();
}

// ---- Integer list

MetaTypeIntList::MetaTypeIntList(const QString& name, const QString& title,
                                 const QString& description)
    : MetaTypeUnitList("intlist", name, title, description)
{
}

bool MetaTypeIntList::fromData(const TypedValue& value, QVariant* out) const
{
    QByteArray bytes;
    if (value.type == TypeIntArray)
        *out = QVariant::fromValue(value.payload.intArray);
    else if (packedListBytes(value, &bytes))
        *out = QVariant::fromValue(unpackInts(bytes));
    else
        return false;
    return true;
}

TypedValue MetaTypeIntList::toData(const QVariant& value) const
{
    return TypedValue(value.value<QVector<int>>());
}

// One bad element refuses the whole list. Base 10 is fixed, so "0x10" fails, and so does an empty
// text; an empty list is accepted.
bool MetaTypeIntList::fromStringList(const QStringList& texts, QVariant* out) const
{
    QVector<int> ints;
    ints.reserve(texts.size());
    for (const QString& text : texts) {
        bool ok = false;
        ints.append(text.toInt(&ok, 10));
        if (!ok)
            return false;
    }
    *out = QVariant::fromValue(ints);
    return true;
}

QStringList MetaTypeIntList::toStringList(const QVariant& value) const
{
    QStringList texts;
    for (int n : value.value<QVector<int>>())
        texts << QString::number(n);
    return texts;
}

// ---- Real list

MetaTypeDoubleList::MetaTypeDoubleList(const QString& name, const QString& title,
                                       const QString& description)
    : MetaTypeUnitList("doublelist", name, title, description)
{
}

bool MetaTypeDoubleList::fromData(const TypedValue& value, QVariant* out) const
{
    QByteArray bytes;
    if (value.type == TypeFloat64Array)
        *out = QVariant::fromValue(value.payload.float64Array);
    else if (packedListBytes(value, &bytes))
        *out = QVariant::fromValue(unpackDoubles(bytes));
    else
        return false;
    return true;
}

TypedValue MetaTypeDoubleList::toData(const QVariant& value) const
{
    return TypedValue(value.value<QVector<double>>());
}

// Parsing follows the C locale whatever the user's settings: "1.5" is read and "1,5" refuses the
// list.
bool MetaTypeDoubleList::fromStringList(const QStringList& texts, QVariant* out) const
{
    QVector<double> doubles;
    doubles.reserve(texts.size());
    for (const QString& text : texts) {
        bool ok = false;
        doubles.append(text.toDouble(&ok));
        if (!ok)
            return false;
    }
    *out = QVariant::fromValue(doubles);
    return true;
}

// Fifteen significant digits are written, so a value that needs more comes back from
// fromStringList slightly changed: 1.0/3 is written as 0.333333333333333.
QStringList MetaTypeDoubleList::toStringList(const QVariant& value) const
{
    QStringList texts;
    for (double x : value.value<QVector<double>>())
        texts << formatDouble15g(x);
    return texts;
}

// ---- Boolean list

MetaTypeBoolList::MetaTypeBoolList(const QString& name, const QString& title,
                                   const QString& description)
    : MetaTypeUnitList("boollist", name, title, description)
{
}

// Both branches apply the same rule as unpackBools: 1 is true and any other byte is false, so a
// list of this type cannot carry a third state.
bool MetaTypeBoolList::fromData(const TypedValue& value, QVariant* out) const
{
    QVector<bool> bools;
    QByteArray bytes;
    if (value.type == TypeBoolArray) {
        for (char byte : value.payload.boolArray)
            bools.append(byte == 1);
    } else if (packedListBytes(value, &bytes)) {
        bools = unpackBools(bytes);
    } else {
        return false;
    }
    *out = QVariant::fromValue(bools);
    return true;
}

TypedValue MetaTypeBoolList::toData(const QVariant& value) const
{
    QVector<char> bytes;
    for (bool b : value.value<QVector<bool>>())
        bytes.append(b ? 1 : 0);
    return TypedValue(bytes);
}

// Elements must be integers, and any non-zero one counts as true: "7" gives true, while the word
// "true" refuses the list. This is looser than MetaTypeBool, which takes just 0 and 1.
bool MetaTypeBoolList::fromStringList(const QStringList& texts, QVariant* out) const
{
    QVector<bool> bools;
    bools.reserve(texts.size());
    for (const QString& text : texts) {
        bool ok = false;
        bools.append(text.toInt(&ok, 10) != 0);
        if (!ok)
            return false;
    }
    *out = QVariant::fromValue(bools);
    return true;
}

QStringList MetaTypeBoolList::toStringList(const QVariant& value) const
{
    QStringList texts;
    for (bool b : value.value<QVector<bool>>())
        texts << (b ? QStringLiteral("1") : QStringLiteral("0"));
    return texts;
}

// ---- Enum list

MetaTypeEnumList::MetaTypeEnumList(const QString& name, const QString& title,
                                   const QString& description, const QList<int>& ids,
                                   const QStringList& names, const QStringList& labels)
    : MetaTypeUnitList("enumlist", name, title, description), EnumType(ids, names, labels)
{
}

// Integers are taken as ids directly, with no check against the table. Categorical and string
// arrays are matched by name, and one unknown name refuses the whole list.
bool MetaTypeEnumList::fromData(const TypedValue& value, QVariant* out) const
{
    QVector<QByteArray> texts;
    if (value.type == TypeIntArray) {
        *out = QVariant::fromValue(value.payload.intArray);
        return true;
    }
    if (value.type == TypeCategoricalArray)
        texts = categoricalArrayTexts(value);
    else if (value.type == TypeStringArray)
        texts = value.payload.stringArray;
    else
        return false;
    QVector<int> result;
    result.reserve(texts.size());
    for (const QByteArray& text : texts) {
        const int i = indexOfName(QString::fromUtf8(text));
        // The table's lists are separate and may differ in length, so a name found beyond the end
        // of ids has no id to give.
        if (i < 0 || i >= ids.size())
            return false;
        result.append(ids.at(i));
    }
    *out = QVariant::fromValue(result);
    return true;
}

// Codes are positions, not ids. With ids 10, 20 and names "a", "b", the list 20, 10 becomes codes
// 1, 0 with the labels "a", "b".
TypedValue MetaTypeEnumList::toData(const QVariant& value) const
{
    QVector<int> codes;
    for (int id : value.value<QVector<int>>()) {
        const int position = indexOfId(id);
        codes.append(position >= 0 && position < names.size() ? position : missingInt);
    }
    // The labels must stay in table order and include unused names, because the codes above index
    // into them.
    QVector<QByteArray> labelTable;
    for (const QString& name : names)
        labelTable.append(name.toUtf8());
    return TypedValue(codes, labelTable);
}

bool MetaTypeEnumList::fromStringList(const QStringList& texts, QVariant* out) const
{
    QVector<int> result;
    result.reserve(texts.size());
    for (const QString& text : texts) {
        bool ok = false;
        const int n = text.toInt(&ok, 10);
        // The number test comes before the name lookup, so a name made of digits is read as an id
        // and not looked up.
        if (ok) {
            result.append(n);
            continue;
        }
        const int i = indexOfName(text);
        if (i < 0 || i >= ids.size())
            return false;
        result.append(ids.at(i));
    }
    *out = QVariant::fromValue(result);
    return true;
}

QStringList MetaTypeEnumList::toStringList(const QVariant& value) const
{
    QStringList texts;
    // nameOfId gives an empty text for an unknown id, so membership is tested first and the number
    // is written instead.
    for (int id : value.value<QVector<int>>())
        texts << (ids.contains(id) ? nameOfId(id) : QString::number(id));
    return texts;
}
