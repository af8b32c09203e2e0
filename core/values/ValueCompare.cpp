/*
 * Gives TypedValue, DataVector and lists of values their equality, ordering and hashing. Each
 * operator looks at the type tag first, and two different tags settle the answer before a payload
 * is read. Ordering then runs through three-way helpers that return -1, 0 or 1, while nested lists
 * go back through valueListEquals and valueListLess, which call the operators of TypedValue again.
 * The hash has to follow equality: whatever == ignores, such as the code of a categorical value or
 * the sign of a zero, must stay out of the hash as well, or equal keys would land in different
 * buckets.
 */
#include "core/values/ValueCompare.h"

#include <QHash>

#include <cmath>
#include <cstring>

namespace {

// Three-way comparison of one element of a value or column. Floating point
// puts NaN after all numbers and treats NaNs as equivalent; bytes compare as
// signed chars; texts as qstrcmp does.
int compareElement(int a, int b)
{
    // Two comparisons instead of a subtraction, which could overflow for operands far apart. For 5
    // and 9 this is 0 - 1 = -1.
    return (a > b) - (a < b);
}

int compareElement(qint64 a, qint64 b)
{
    return (a > b) - (a < b);
}

int compareElement(char a, char b)
{
    // Whether plain char is signed depends on the platform; the casts fix the order, so byte 0x80
    // counts as -128 and sorts before 0 everywhere.
    const signed char sa = static_cast<signed char>(a);
    const signed char sb = static_cast<signed char>(b);
    return (sa > sb) - (sa < sb);
}

template <class F>
int compareFloating(F a, F b)
{
    // Every comparison with NaN is false, so the formula below would call NaN equivalent to each
    // number and break the strict weak order. With the flags, NaN against 3.0 gives 1 - 0 = +1,
    // and NaN against NaN gives 0.
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB)
        return int(nanA) - int(nanB);
    return (a > b) - (a < b);
}

int compareElement(float a, float b)
{
    return compareFloating(a, b);
}

int compareElement(double a, double b)
{
    return compareFloating(a, b);
}

int compareElement(const QByteArray& a, const QByteArray& b)
{
    // qstrcmp promises no more than the sign of its result, so it is reduced to the -1, 0 or 1
    // that the other overloads return.
    const int c = qstrcmp(a, b);
    return (c > 0) - (c < 0);
}

// Declared ahead of compareSequences because that template calls compareElement unqualified and
// must already see this overload. The two call each other for columns whose elements are arrays.
template <class T>
int compareElement(const QVector<T>& a, const QVector<T>& b);

// The shorter sequence first; with equal lengths the first element that is
// not equivalent decides.
template <class Sequence>
int compareSequences(const Sequence& a, const Sequence& b)
{
    // Length outranks content: [9] sorts before [1, 2]. It also guarantees that b.at(i) is in
    // range in the loop below.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : +1;
    for (int i = 0; i < a.size(); ++i) {
        const int c = compareElement(a.at(i), b.at(i));
        if (c != 0)
            return c;
    }
    return 0;
}

template <class T>
int compareElement(const QVector<T>& a, const QVector<T>& b)
{
    return compareSequences(a, b);
}

// Folds the high half into the low 32 bits so that large values differing only there still hash
// apart. 0x80000000 becomes 0x80000001, since its top bit is shifted down to bit 0. Bit 63 moves
// to bit 32 and is cut off by the cast.
quint32 foldBits(quint64 bits)
{
    return quint32(bits ^ (bits >> 31));
}

quint32 floatBits(float f)
{
    quint32 bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, which a pointer
    // cast would do.
    std::memcpy(&bits, &f, sizeof bits);
    return bits & 0x7fffffffu; // 0.0 and -0.0 are equal, so hash alike
}

quint64 doubleBits(double d)
{
    quint64 bits;
    // For -0.0 just bit 63 is set; foldBits moves it to bit 32 and the cast drops it, so the
    // result is 0 as for 0.0.
    std::memcpy(&bits, &d, sizeof bits);
    return bits; // the sign bit never reaches the low 32 bits of foldBits
}

// Gives the text of element i. A negative code or one past the labels reads as the missing text,
// so such elements compare and hash like each other. The result refers into labels or to the
// shared missing text, so labels must outlive it; i must be a valid index of codes.
const QByteArray& labelOf(const QVector<int>& codes, const QVector<QByteArray>& labels, int i)
{
    const int code = codes.at(i);
    if (code >= 0 && code < labels.size())
        return labels.at(code);
    return missingText();
}

// Compares the texts the codes stand for, not the codes. Codes [0, 1] with labels [a, b] equal
// codes [1, 0] with labels [b, a]. The array branch of hash() reads its texts through the same
// labelOf, which keeps the two in step.
bool categoricalArrayEquals(const CategoricalArrayPayload& a, const CategoricalArrayPayload& b)
{
    if (a.codes.size() != b.codes.size())
        return false;
    for (int i = 0; i < a.codes.size(); ++i)
        if (labelOf(a.codes, a.labels, i) != labelOf(b.codes, b.labels, i))
            return false;
    return true;
}

// Compares the values of each pair list by position; keys take no part, as in the branch for a
// single pair list in TypedValue::operator==.
bool pairsArrayEquals(const QVector<KeyValuePairs>& a, const QVector<KeyValuePairs>& b)
{
    // Two vectors sharing one store are equal without a walk through their elements.
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!valueListEquals(a.at(i).values, b.at(i).values))
            return false;
    return true;
}

// Fewer lists sort first; otherwise the first position where the values differ decides. Keys are
// left out here too, so that the order looks at the same data as pairsArrayEquals.
bool pairsArrayLess(const QVector<KeyValuePairs>& a, const QVector<KeyValuePairs>& b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (int i = 0; i < a.size(); ++i)
        if (!valueListEquals(a.at(i).values, b.at(i).values))
            return valueListLess(a.at(i).values, b.at(i).values);
    return false;
}

} // namespace

bool TypedValue::operator==(const TypedValue& other) const
{
    // No conversion takes place: an int 1 and an int64 1 are different values, and so are a string
    // and a byte array with the same bytes.
    if (type != other.type)
        return false;
    const ValuePayload& a = payload;
    const ValuePayload& b = other.payload;
    switch (type) {
    case TypeInvalid:
        return true;
    case TypeBool:
        return a.boolValue == b.boolValue;
    case TypeInt:
        return a.intValue == b.intValue;
    case TypeInt64:
        return a.int64Value == b.int64Value;
    // Plain floating-point equality: 0.0 equals -0.0, and a NaN differs from itself, although
    // operator< treats two NaNs as equivalent.
    case TypeFloat64:
        return a.float64Value == b.float64Value;
    case TypeFloat:
        return a.floatValue == b.floatValue;
    case TypeString:
    case TypeByteArray:
        return a.bytes == b.bytes;
    case TypeCategorical:
        return a.categorical.label == b.categorical.label;
    case TypeKeyValuePairs:
        // Values are matched by position and keys are ignored; KeyValuePairs::equalsByKey is the
        // comparison that looks at keys.
        return valueListEquals(a.keyValuePairs.values, b.keyValuePairs.values);
    // QVector's == answers at once for a shared store.
    case TypeIntArray:
        return a.intArray == b.intArray;
    case TypeFloatArray:
        return a.floatArray == b.floatArray;
    case TypeFloat64Array:
        return a.float64Array == b.float64Array;
    case TypeBoolArray:
        return a.boolArray == b.boolArray;
    case TypeStringArray:
        return a.stringArray == b.stringArray;
    case TypeCategoricalArray:
        return categoricalArrayEquals(a.categoricalArray, b.categoricalArray);
    case TypeKeyValuePairsArray:
        return pairsArrayEquals(a.keyValuePairsArray, b.keyValuePairsArray);
    case TypeDataVector:
        return a.dataVector == b.dataVector;
    default:
        return false;
    }
}

bool TypedValue::operator!=(const TypedValue& other) const
{
    return !(*this == other);
}

bool TypedValue::operator<(const TypedValue& other) const
{
    // Values of different types are grouped by their tag, which gives mixed lists a defined order
    // without comparing unlike payloads.
    if (type != other.type)
        return type < other.type;
    const ValuePayload& a = payload;
    const ValuePayload& b = other.payload;
    switch (type) {
    case TypeBool:
        return a.boolValue < b.boolValue;
    case TypeInt:
        return a.intValue < b.intValue;
    case TypeInt64:
        return a.int64Value < b.int64Value;
    case TypeFloat64:
        // Goes through compareElement rather than a bare <, which would be false both ways for NaN
        // and every number.
        return compareElement(a.float64Value, b.float64Value) < 0;
    case TypeFloat:
        return compareElement(a.floatValue, b.floatValue) < 0;
    case TypeString:
    case TypeByteArray:
        return qstrcmp(a.bytes, b.bytes) < 0;
    case TypeCategorical:
        // The code ranks first, and the label decides between values with the same code.
        if (a.categorical.code != b.categorical.code)
            return a.categorical.code < b.categorical.code;
        return qstrcmp(a.categorical.label, b.categorical.label) < 0;
    case TypeKeyValuePairs:
        return valueListLess(a.keyValuePairs.values, b.keyValuePairs.values);
    case TypeIntArray:
        return compareSequences(a.intArray, b.intArray) < 0;
    case TypeFloatArray:
        return compareSequences(a.floatArray, b.floatArray) < 0;
    case TypeFloat64Array:
        return compareSequences(a.float64Array, b.float64Array) < 0;
    case TypeBoolArray:
        return compareSequences(a.boolArray, b.boolArray) < 0;
    case TypeStringArray:
        return compareSequences(a.stringArray, b.stringArray) < 0;
    case TypeCategoricalArray:
        return compareSequences(a.categoricalArray.codes, b.categoricalArray.codes) < 0;
    case TypeKeyValuePairsArray:
        return pairsArrayLess(a.keyValuePairsArray, b.keyValuePairsArray);
    case TypeDataVector:
        return a.dataVector < b.dataVector;
    // Two values of a type without a case, TypeInvalid among them, are equivalent in the order.
    default:
        return false;
    }
}

// Mixes the payload with a constant of its type, so that equal payloads of different types usually
// part: int 3 gives 3 ^ 2 = 1, int64 3 gives 3 ^ 4 = 7. Texts are hashed with the fixed seed 0;
// the seed of a QHash is mixed in later by the qHash overload for TypedValue.
uint TypedValue::hash() const
{
    const ValuePayload& p = payload;
    quint32 h = 0;
    switch (type) {
    case TypeBool:
        // The step through signed char extends the sign alike on every platform, whatever the
        // signedness of plain char.
        return quint32(qint32(static_cast<signed char>(p.boolValue))) ^ 1u;
    case TypeInt:
        return quint32(p.intValue) ^ 2u;
    case TypeInt64:
        return foldBits(quint64(p.int64Value)) ^ 4u;
    case TypeFloat64:
        return foldBits(doubleBits(p.float64Value)) ^ 6u;
    case TypeString:
        return qHash(p.bytes, 0) ^ 10u;
    case TypeByteArray:
        return qHash(p.bytes, 0) ^ 12u;
    case TypeFloat:
        return floatBits(p.floatValue) ^ 38u;
    case TypeCategorical:
        // Equality compares labels only, so the code must stay out of the hash.
        return qHash(p.categorical.label, 0) ^ 400u;
    case TypeIntArray:
        // Array elements are combined with XOR, so their order does not affect the hash: [1, 2]
        // and [2, 1] both give 500 ^ 1 ^ 2 = 503. Equality tells them apart.
        h = 500u;
        for (int v : p.intArray)
            h ^= quint32(v);
        return h;
    case TypeFloatArray:
        h = 501u;
        for (float v : p.floatArray)
            h ^= floatBits(v);
        return h;
    case TypeFloat64Array:
        h = 502u;
        for (double v : p.float64Array)
            h ^= foldBits(doubleBits(v));
        return h;
    case TypeBoolArray:
        h = 503u;
        for (char v : p.boolArray)
            h ^= quint32(qint32(static_cast<signed char>(v)));
        return h;
    case TypeStringArray:
        h = 504u;
        for (const QByteArray& v : p.stringArray)
            h ^= qHash(v, 0);
        return h;
    case TypeCategoricalArray: {
        // Hashes the element texts, which is what equality compares.
        const CategoricalArrayPayload& c = p.categoricalArray;
        h = 505u;
        for (int i = 0; i < c.codes.size(); ++i)
            h ^= qHash(labelOf(c.codes, c.labels, i), 0);
        return h;
    }
    default:
        // Pair lists, arrays of them, nested columns and TypeInvalid hash to their tag alone. All
        // values of such a type share one hash, which agrees with any equality but leaves the
        // telling apart to operator==.
        return quint32(type);
    }
}

bool valueListEquals(const QVector<TypedValue>& a, const QVector<TypedValue>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!(a.at(i) == b.at(i)))
            return false;
    return true;
}

// Shorter lists sort first. The first pair of elements that are not == decides, even if neither is
// less than the other, as with two NaNs; later elements are then not looked at.
bool valueListLess(const QVector<TypedValue>& a, const QVector<TypedValue>& b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (int i = 0; i < a.size(); ++i)
        if (!(a.at(i) == b.at(i)))
            return a.at(i) < b.at(i);
    return false;
}

// XOR of the element hashes, 0 for an empty list. Lists that valueListEquals calls equal get the
// same hash; so do lists holding the same values in another order.
uint valueListHash(const QVector<TypedValue>& values)
{
    uint h = 0;
    for (const TypedValue& v : values)
        h ^= v.hash();
    return h;
}

// Compares just the vector that belongs to elementType.
bool DataVector::operator==(const DataVector& other) const
{
    if (elementType != other.elementType)
        return false;
    const DataVectorElements& a = elements;
    const DataVectorElements& b = other.elements;
    switch (elementType) {
    case TypeBool:
        return a.bools == b.bools;
    case TypeInt:
        return a.ints == b.ints;
    case TypeInt64:
        return a.int64s == b.int64s;
    case TypeFloat64:
        return a.float64s == b.float64s;
    case TypeString:
        return a.strings == b.strings;
    case TypeFloat:
        return a.floats == b.floats;
    case TypeCharacter:
        return a.characters == b.characters;
    case TypeCategorical:
        // A column compares its codes and its label table as stored. The same texts under a
        // different numbering are unequal here, unlike in a categorical array value, which is
        // compared text by text.
        return a.ints == b.ints && labels == other.labels;
    case TypeIntArray:
        return a.intArrays == b.intArrays;
    case TypeFloatArray:
        return a.floatArrays == b.floatArrays;
    case TypeFloat64Array:
        return a.float64Arrays == b.float64Arrays;
    case TypeBoolArray:
        return a.boolArrays == b.boolArrays;
    case TypeStringArray:
        return a.stringArrays == b.stringArrays;
    case TypeCategoricalArray:
        return a.intArrays == b.intArrays && labels == other.labels;
    default:
        return false;
    }
}

bool DataVector::operator!=(const DataVector& other) const
{
    return !(*this == other);
}

bool DataVector::operator<(const DataVector& other) const
{
    if (elementType != other.elementType)
        return elementType < other.elementType;
    // Columns whose element type has no storage are equivalent; they leave before size() and the
    // element vectors are consulted.
    if (!hasStorage(elementType))
        return false;
    if (size() != other.size())
        return size() < other.size();
    const DataVectorElements& a = elements;
    const DataVectorElements& b = other.elements;
    switch (elementType) {
    case TypeBool:
        return compareSequences(a.bools, b.bools) < 0;
    case TypeCharacter:
        return compareSequences(a.characters, b.characters) < 0;
    case TypeInt:
        return compareSequences(a.ints, b.ints) < 0;
    case TypeInt64:
        return compareSequences(a.int64s, b.int64s) < 0;
    case TypeFloat64:
        return compareSequences(a.float64s, b.float64s) < 0;
    case TypeFloat:
        return compareSequences(a.floats, b.floats) < 0;
    case TypeString:
        return compareSequences(a.strings, b.strings) < 0;
    case TypeCategorical:
        // The number of labels ranks before the codes; the label texts do not influence the order.
        if (labels.size() != other.labels.size())
            return labels.size() < other.labels.size();
        return compareSequences(a.ints, b.ints) < 0;
    case TypeIntArray:
        return compareSequences(a.intArrays, b.intArrays) < 0;
    case TypeFloatArray:
        return compareSequences(a.floatArrays, b.floatArrays) < 0;
    case TypeFloat64Array:
        return compareSequences(a.float64Arrays, b.float64Arrays) < 0;
    case TypeBoolArray:
        return compareSequences(a.boolArrays, b.boolArrays) < 0;
    case TypeStringArray:
        return compareSequences(a.stringArrays, b.stringArrays) < 0;
    case TypeCategoricalArray:
        if (labels.size() != other.labels.size())
            return labels.size() < other.labels.size();
        return compareSequences(a.intArrays, b.intArrays) < 0;
    default:
        return false;
    }
}

// Compares pair lists by key instead of by position: {a: 1, b: 2} matches {b: 2, a: 1}, which
// operator== calls different because it sees 1, 2 against 2, 1. If this list has no keys, equal
// value counts are enough.
bool KeyValuePairs::equalsByKey(const KeyValuePairs& other) const
{
    if (values.size() != other.values.size())
        return false;
    if (keys.isEmpty())
        return true;
    for (int i = 0; i < keys.size(); ++i) {
        // indexOf finds the first occurrence, so a repeated key is checked against the first value
        // stored under it in the other list.
        const int j = other.keys.indexOf(keys.at(i));
        // A key without a value (a malformed list) never matches.
        if (j < 0 || i >= values.size() || j >= other.values.size())
            return false;
        const TypedValue& x = values.at(i);
        const TypedValue& y = other.values.at(j);
        if (x.type != y.type)
            return false;
        // Nested pair lists must recurse through equalsByKey; operator== would compare them by
        // position and ignore their keys. The elements of an array of pair lists are still matched
        // by index.
        if (x.type == TypeKeyValuePairsArray) {
            const QVector<KeyValuePairs>& xs = x.keyValuePairsArray();
            const QVector<KeyValuePairs>& ys = y.keyValuePairsArray();
            if (xs.size() != ys.size())
                return false;
            for (int k = 0; k < xs.size(); ++k)
                if (!xs.at(k).equalsByKey(ys.at(k)))
                    return false;
        } else if (x.type == TypeKeyValuePairs) {
            if (!x.keyValuePairs().equalsByKey(y.keyValuePairs()))
                return false;
        } else if (!(x == y)) {
            return false;
        }
    }
    return true;
}
