/*
 * Turns values and columns into text, either as one joined text or as a list with one text per
 * element. The writers send their output to a QIODevice, and the functions that return a
 * QByteArray run them against a memory buffer. Values and columns call each other: a value holding
 * a column is written by the column code, and a column of arrays wraps each inner vector in a
 * column of its own. Missing data is replaced first, before a payload or element is formatted,
 * because the formatters do not recognise its markers.
 */
#include "core/values/ValueText.h"

#include "core/values/ConversionHelpers.h"
#include "core/values/MissingValues.h"

#include <QBuffer>

#include <cstdarg>
#include <functional>
#include <cstdio>
#include <locale.h>

namespace {

// printf formatting in the C locale on this thread only, so that a process
// locale with a decimal comma cannot change the text.
QByteArray formatNumber(const char* format, ...)
{
    // Created on the first call and kept for the life of the process; initialising a local static
    // is thread-safe.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char buffer[128];
    // uselocale affects the calling thread alone and returns the locale to restore. If the C
    // locale could not be created, previous stays 0 and the text follows the current locale.
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (previous)
        uselocale(previous);
    if (length < 0)
        return QByteArray();
    // vsnprintf returns the length the full text would need, which can exceed the buffer. A text
    // of 200 characters is cut to the 127 that were written, and the terminating NUL is left out.
    return QByteArray(buffer, qMin<int>(length, int(sizeof buffer) - 1));
}

// Number format for elements of arrays and columns: six significant digits, independent of the
// locale. 3.14159265 is written as 3.14159 in an array, but in full as a single double, which gets
// fifteen digits.
QByteArray elementNumber(double v)
{
    return QByteArray::number(v, 'g', 6);
}

// A null pointer selects the standard missing text. Otherwise the result refers to the caller's
// object, which must outlive its use.
const QByteArray& orDefault(const QByteArray* missing)
{
    return missing ? *missing : missingText();
}

// Printable ASCII except '%' passes unchanged: letters, digits and "-._~"
// by default, the rest through this list.
const QByteArray& percentExclusions()
{
    static const QByteArray exclusions(" !\"#$&'()*+,/:;<=>?@[\\]^`{|}");
    return exclusions;
}

// '%' itself is encoded, so an escape cannot be confused with literal text: "50%" becomes "50%25",
// and a line feed becomes "%0A".
QByteArray percentEncoded(const QByteArray& bytes)
{
    return bytes.toPercentEncoding(percentExclusions(), QByteArray(), '%');
}

// Texts that end at their first NUL byte.
void writeCString(QIODevice* device, const QByteArray& text)
{
    device->write(text.constData(), qstrlen(text.constData()));
}

void writeAll(QIODevice* device, const QByteArray& text)
{
    device->write(text);
}

// Text for a category code; a code outside the labels gives the missing text. The result refers
// into labels or to a shared object, so it must not outlive labels.
const QByteArray& labelOf(const QVector<QByteArray>& labels, int code)
{
    if (code >= 0 && code < labels.size())
        return labels.at(code);
    return missingText();
}

// Each nonzero byte reads as T, the missing marker included, so callers must test for missing
// themselves.
const QByteArray& boolElementText(char byte)
{
    static const QByteArray t("T");
    static const QByteArray f("F");
    return byte == 0 ? f : t;
}

// Writes the elements of a value's array with the separator between them;
// text(i, &isMissing) gives element i.
template <class TextOf>
void writeElements(QIODevice* device, int n, const QByteArray& separator, const QByteArray& missing,
                   bool cStrings, TextOf textOf)
{
    for (int i = 0; i < n; ++i) {
        // The separator goes before each element but the first, so an empty array writes nothing
        // and no separator trails.
        if (i > 0)
            writeAll(device, separator);
        // Reset for each element, so that a missing one cannot mark its successors.
        bool isMissingElement = false;
        // The text is held in a local because out may refer to it until the write is done.
        const QByteArray text = textOf(i, &isMissingElement);
        const QByteArray& out = isMissingElement ? missing : text;
        // With cStrings set, the element or its missing text ends at its first NUL; the separator
        // is written in full either way.
        if (cStrings)
            writeCString(device, out);
        else
            writeAll(device, out);
    }
}

// Lets functions that return bytes reuse the device writers. The callback runs before this
// function returns, so lambdas may capture their arguments by reference.
QByteArray throughBuffer(const std::function<void(QIODevice*)>& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(&buffer);
    buffer.close();
    return bytes;
}

} // namespace

void writeValueText(const TypedValue& value, QIODevice* device, const QByteArray& separator,
                    const QByteArray* missingPtr)
{
    const QByteArray& missing = orDefault(missingPtr);
    // Catches missing values of all types before the switch, so the branches for single values can
    // format without a check. Elements inside arrays are checked one by one below.
    if (isMissing(value)) {
        writeAll(device, missing);
        return;
    }
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeBool:
        // A single bool is spelled out; in arrays and columns it is shortened to T or F.
        writeAll(device, p.boolValue ? QByteArray("True") : QByteArray("False"));
        break;
    case TypeInt:
        writeAll(device, formatNumber("%d", p.intValue));
        break;
    case TypeInt64:
        writeAll(device, formatNumber("%lld", static_cast<long long>(p.int64Value)));
        break;
    case TypeFloat64:
        // Fifteen digits keep decimal input readable: 0.1 prints as 0.1, where seventeen digits
        // would show 0.10000000000000001.
        writeAll(device, formatNumber("%.15g", p.float64Value));
        break;
    case TypeFloat:
        writeAll(device, formatNumber("%.6g", static_cast<double>(p.floatValue)));
        break;
    case TypeString:
        // Written whole, including embedded NUL bytes; the elements of a string array end at their
        // first NUL.
        writeAll(device, p.bytes);
        break;
    case TypeByteArray:
        writeAll(device, percentEncoded(p.bytes));
        break;
    case TypeCategorical:
        writeAll(device, p.categorical.label);
        break;
    case TypeKeyValuePairs:
        // Pair lists are always joined with a comma and use the standard missing text; the
        // separator and missing text of the caller do not reach inside them.
        writeAll(device, keyValuePairsText(p.keyValuePairs));
        break;
    case TypeIntArray:
        writeElements(device, p.intArray.size(), separator, missing, true, [&](int i, bool* m) {
            const int v = p.intArray.at(i);
            *m = v == missingInt;
            return *m ? QByteArray() : QByteArray::number(v);
        });
        break;
    case TypeFloatArray:
        writeElements(device, p.floatArray.size(), separator, missing, true, [&](int i, bool* m) {
            const float v = p.floatArray.at(i);
            *m = v == missingFloat;
            return *m ? QByteArray() : elementNumber(double(v));
        });
        break;
    case TypeFloat64Array:
        // The lambda tests with <=, so -infinity is written as missing along with the marker
        // itself.
        writeElements(device, p.float64Array.size(), separator, missing, true, [&](int i, bool* m) {
            const double v = p.float64Array.at(i);
            *m = v <= missingFloat64;
            return *m ? QByteArray() : elementNumber(v);
        });
        break;
    case TypeBoolArray:
        writeElements(device, p.boolArray.size(), separator, missing, false, [&](int i, bool* m) {
            // A missing element also gets the text T below, but the flag makes writeElements
            // discard it in favour of the missing text.
            const char v = p.boolArray.at(i);
            *m = v == missingBool;
            return boolElementText(v);
        });
        break;
    case TypeStringArray:
        writeElements(device, p.stringArray.size(), separator, missing, true, [&](int i, bool* m) {
            const QByteArray& v = p.stringArray.at(i);
            *m = v == missingText();
            return v;
        });
        break;
    case TypeCategoricalArray: {
        const CategoricalArrayPayload& c = p.categoricalArray;
        writeElements(device, c.codes.size(), separator, missing, true, [&](int i, bool* m) {
            // A code without a label counts as missing, whether it is negative or past the end of
            // the labels.
            const int code = c.codes.at(i);
            *m = code < 0 || code >= c.labels.size();
            return *m ? QByteArray() : c.labels.at(code);
        });
        break;
    }
    case TypeKeyValuePairsArray:
        writeElements(device, p.keyValuePairsArray.size(), separator, missing, false, [&](int i, bool* m) {
            *m = false;
            return keyValuePairsText(p.keyValuePairsArray.at(i));
        });
        break;
    case TypeDataVector:
        writeAll(device, columnText(p.dataVector, separator, missing));
        break;
    default:
        break;
    }
}

QByteArray valueToText(const TypedValue& value, const QByteArray& separator, const QByteArray& missing)
{
    // Strings and categorical values skip the buffer, since their text already exists. The result
    // must stay the same as the matching branches of writeValueText.
    if (value.type == TypeString)
        return isMissing(value) ? missing : value.payload.bytes;
    if (value.type == TypeCategorical)
        return isMissing(value) ? missing : value.payload.categorical.label;
    return throughBuffer([&](QIODevice* device) { writeValueText(value, device, separator, &missing); });
}

QByteArray TypedValue::displayText(bool* ok) const
{
    if (ok)
        *ok = true;
    // A string is returned as stored, without asking whether it is missing. Other types go through
    // valueToText with a comma and the standard missing text.
    if (type == TypeString)
        return payload.bytes;
    return valueToText(*this, QByteArray(","), missingText());
}

// Joins the pairs as "a: 1,b: 2". Nested values come back here through valueListElementText, so
// pair lists inside pair lists are written recursively.
QByteArray keyValuePairsText(const KeyValuePairs& pairs)
{
    return throughBuffer([&](QIODevice* device) {
        // Keys and values may differ in number; the shorter list sets the limit, and what is left
        // over is not written.
        const int n = qMin(pairs.keys.size(), pairs.values.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                device->write(",", 1);
            device->write(pairs.keys.at(i));
            device->write(": ", 2);
            device->write(valueListElementText(pairs, i));
        }
    });
}

QByteArray valueListElementText(const KeyValuePairs& pairs, int i)
{
    // An index outside the values gives an empty text instead of failing.
    if (i < 0 || i >= pairs.values.size())
        return QByteArray();
    return valueToText(pairs.values.at(i), QByteArray(","), missingText());
}

namespace {

// The inner vector of an array column element as a column of its own.
template <class T>
QByteArray bracketed(const QVector<T>& inner, const QByteArray& separator, const QByteArray& missing)
{
    // The inner elements use the same separator as the outer ones, so just the brackets show where
    // an element ends: [1,2],[3].
    return '[' + columnText(DataVector(inner), separator, missing) + ']';
}

// Places the separators, while textOf writes the element itself and returns nothing. That lets
// each branch choose between writing whole bytes and stopping at a NUL.
template <class T, class TextOf>
void writeColumnElements(QIODevice* device, const QVector<T>& v, const QByteArray& separator, TextOf textOf)
{
    for (int i = 0; i < v.size(); ++i) {
        if (i > 0)
            writeAll(device, separator);
        textOf(v.at(i));
    }
}

} // namespace

void writeColumnText(const DataVector& column, QIODevice* device, const QByteArray& separator,
                     const QByteArray* missingPtr)
{
    const QByteArray& missing = orDefault(missingPtr);
    const DataVectorElements& e = column.elements;
    switch (column.elementType) {
    case TypeBool:
        writeColumnElements(device, e.bools, separator, [&](char v) {
            // The marker has to be tested before boolElementText, which would turn it into T.
            writeCString(device, v == missingBool ? missing : boolElementText(v));
        });
        break;
    case TypeInt:
        writeColumnElements(device, e.ints, separator, [&](int v) {
            // The conditional stands in for an if; both sides return void. The missing text ends
            // at its first NUL, whereas the digits are written in full.
            v == missingInt ? writeCString(device, missing) : writeAll(device, QByteArray::number(v));
        });
        break;
    case TypeInt64:
        writeColumnElements(device, e.int64s, separator, [&](qint64 v) {
            v == missingInt64 ? writeCString(device, missing) : writeAll(device, QByteArray::number(v));
        });
        break;
    case TypeFloat64:
        writeColumnElements(device, e.float64s, separator, [&](double v) {
            v <= missingFloat64 ? writeCString(device, missing) : writeAll(device, elementNumber(v));
        });
        break;
    case TypeFloat:
        writeColumnElements(device, e.floats, separator, [&](float v) {
            v == missingFloat ? writeCString(device, missing) : writeAll(device, elementNumber(double(v)));
        });
        break;
    case TypeString:
        writeColumnElements(device, e.strings, separator, [&](const QByteArray& v) {
            // Stored texts equal to the standard missing text are replaced by the one the caller
            // asked for.
            writeCString(device, v == missingText() ? missing : v);
        });
        break;
    case TypeCategorical:
        writeColumnElements(device, e.ints, separator, [&](int code) {
            // The codes index the label table of the column; a code outside it is written as
            // missing.
            const bool known = code >= 0 && code < column.labels.size();
            writeCString(device, known ? column.labels.at(code) : missing);
        });
        break;
    case TypeIntArray:
        writeColumnElements(device, e.intArrays, separator, [&](const QVector<int>& v) {
            writeAll(device, bracketed(v, separator, missing));
        });
        break;
    case TypeFloatArray:
        writeColumnElements(device, e.floatArrays, separator, [&](const QVector<float>& v) {
            writeAll(device, bracketed(v, separator, missing));
        });
        break;
    case TypeFloat64Array:
        writeColumnElements(device, e.float64Arrays, separator, [&](const QVector<double>& v) {
            writeAll(device, bracketed(v, separator, missing));
        });
        break;
    case TypeBoolArray:
        writeColumnElements(device, e.boolArrays, separator, [&](const QVector<char>& v) {
            writeAll(device, bracketed(v, separator, missing));
        });
        break;
    case TypeStringArray:
        writeColumnElements(device, e.stringArrays, separator, [&](const QVector<QByteArray>& v) {
            writeAll(device, bracketed(v, separator, missing));
        });
        break;
    case TypeCategoricalArray:
        writeColumnElements(device, e.intArrays, separator, [&](const QVector<int>& codes) {
            // The inner vectors hold bare codes, so the new column needs the labels of the outer
            // one to turn them into text. Without them the elements would print as numbers.
            const DataVector inner(codes, column.labels);
            writeAll(device, '[' + columnText(inner, separator, missing) + ']');
        });
        break;
    case TypeCharacter:
        // Characters form one continuous text without separators, encoded like a byte array value.
        writeAll(device, percentEncoded(e.characters));
        break;
    default:
        break;
    }
}

QByteArray columnText(const DataVector& column, const QByteArray& separator, const QByteArray& missing)
{
    return throughBuffer([&](QIODevice* device) { writeColumnText(column, device, separator, &missing); });
}

// Overload for callers with an optional missing text; null selects the standard one.
QByteArray columnText(const DataVector& column, const QByteArray& separator, const QByteArray* missing)
{
    return columnText(column, separator, orDefault(missing));
}

namespace {

// This helper and the next three give one element as text for the list functions. They have no
// parameter for the missing text and use the standard one.
QByteArray intText(int v)
{
    return v == missingInt ? missingText() : QByteArray::number(v);
}

QByteArray floatText(float v)
{
    return v == missingFloat ? missingText() : elementNumber(double(v));
}

QByteArray float64Text(double v)
{
    return v <= missingFloat64 ? missingText() : elementNumber(v);
}

QByteArray boolText(char v)
{
    return v == missingBool ? missingText() : boolElementText(v);
}

template <class T>
QVector<QByteArray> bracketedTexts(const QVector<QVector<T>>& v)
{
    // The inner elements are joined with a fixed comma: the rows [1, 2] and [3] become the two
    // texts "[1,2]" and "[3]".
    return mapElements<QByteArray>(v, [](const QVector<T>& inner) { return bracketed(inner, QByteArray(","), missingText()); });
}

} // namespace

// Gives one text per element for arrays, one per row for a column, and a list of exactly one text
// for other values, even missing ones. An empty array gives an empty list.
QVector<QByteArray> valueToStringList(const TypedValue& value)
{
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeIntArray:
        return mapElements<QByteArray>(p.intArray, intText);
    case TypeFloatArray:
        return mapElements<QByteArray>(p.floatArray, floatText);
    case TypeFloat64Array:
        return mapElements<QByteArray>(p.float64Array, float64Text);
    case TypeBoolArray:
        return mapElements<QByteArray>(p.boolArray, boolText);
    case TypeStringArray:
        // The stored texts are returned as they are, without the cut at a NUL that writeValueText
        // makes.
        return p.stringArray;
    case TypeCategoricalArray:
        return mapElements<QByteArray>(p.categoricalArray.codes,
                                       [&](int code) { return labelOf(p.categoricalArray.labels, code); });
    case TypeKeyValuePairsArray:
        return mapElements<QByteArray>(p.keyValuePairsArray, keyValuePairsText);
    case TypeDataVector:
        return columnToStringList(p.dataVector);
    default:
        return QVector<QByteArray>{valueToText(value, QByteArray(","), missingText())};
    }
}

// List counterpart of writeColumnText, with the same number formats but one text per row and no
// separators between rows. An element type without a case gives an empty list.
QVector<QByteArray> columnToStringList(const DataVector& column)
{
    const DataVectorElements& e = column.elements;
    switch (column.elementType) {
    case TypeBool:
        return mapElements<QByteArray>(e.bools, boolText);
    case TypeInt:
        return mapElements<QByteArray>(e.ints, intText);
    case TypeInt64:
        return mapElements<QByteArray>(e.int64s, [](qint64 v) { return v == missingInt64 ? missingText() : QByteArray::number(v); });
    case TypeFloat64:
        return mapElements<QByteArray>(e.float64s, float64Text);
    case TypeFloat:
        return mapElements<QByteArray>(e.floats, floatText);
    case TypeString:
        return e.strings;
    case TypeCategorical:
        return categoryTexts(column);
    case TypeIntArray:
        return bracketedTexts(e.intArrays);
    case TypeFloatArray:
        return bracketedTexts(e.floatArrays);
    case TypeFloat64Array:
        return bracketedTexts(e.float64Arrays);
    case TypeBoolArray:
        return bracketedTexts(e.boolArrays);
    case TypeStringArray:
        return bracketedTexts(e.stringArrays);
    case TypeCategoricalArray:
        return mapElements<QByteArray>(e.intArrays, [&](const QVector<int>& codes) {
            // As in writeColumnText, the labels of the column go along so that the inner codes
            // become texts.
            return '[' + columnText(DataVector(codes, column.labels), QByteArray(","), missingText()) + ']';
        });
    case TypeCharacter: {
        // Each character becomes a raw text of length one, NUL included; the percent encoding of
        // writeColumnText is not applied here.
        QVector<QByteArray> texts;
        texts.reserve(e.characters.size());
        for (char c : e.characters)
            texts.append(QByteArray(1, c));
        return texts;
    }
    default:
        return QVector<QByteArray>();
    }
}

QVector<QByteArray> categoryTexts(const DataVector& column)
{
    // Other columns give an empty list, because their ints, if they have some, are not indexes
    // into the labels.
    if (column.elementType != TypeCategorical)
        return QVector<QByteArray>();
    return mapElements<QByteArray>(column.elements.ints, [&](int code) { return labelOf(column.labels, code); });
}

// Writes the code in lower-case hex without padding and adds the character if the low byte is
// printable ASCII: 65 gives "0x41,'A'" and 10 gives "0xa". Higher bits show in the number alone,
// so 0x141 also ends in 'A'.
QByteArray characterDebugText(unsigned int code)
{
    QByteArray text = "0x" + QByteArray::number(code, 16);
    const unsigned char low = static_cast<unsigned char>(code & 0xffu);
    if (low >= 32 && low <= 126) {
        text += ",'";
        text += char(low);
        text += '\'';
    }
    return text;
}

// Builds a column from the elements of an array value, a byte array or a nested column. It starts
// from the default constructor, so a source without a case, such as a single int, leaves the
// column in that initial state.
DataVector::DataVector(const TypedValue& value)
    : DataVector()
{
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeByteArray:
        *this = DataVector(p.bytes);
        break;
    case TypeIntArray:
        *this = DataVector(p.intArray);
        break;
    case TypeFloatArray:
        *this = DataVector(p.floatArray);
        break;
    case TypeFloat64Array:
        *this = DataVector(p.float64Array);
        break;
    case TypeBoolArray:
        *this = DataVector(p.boolArray);
        break;
    case TypeStringArray:
        *this = DataVector(p.stringArray);
        break;
    // Codes and labels are passed on together, since the codes have no meaning without their
    // table.
    case TypeCategoricalArray:
        *this = DataVector(p.categoricalArray.codes, p.categoricalArray.labels);
        break;
    case TypeDataVector:
        copyFrom(p.dataVector);
        break;
    default:
        break;
    }
}
