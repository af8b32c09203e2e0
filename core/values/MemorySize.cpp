/*
 * Adds up size estimates by recursion over nested values. TypedValue::memorySize answers for
 * scalars and flat arrays itself and passes pairs and columns to their own memorySize, and the
 * pairs call back into it for each value. Columns of arrays are extrapolated from their first
 * element rather than summed, which costs the same however many rows there are.
 */
#include "core/values/DataVector.h"
#include "core/values/KeyValuePairs.h"
#include "core/values/TypedValue.h"

// Byte estimates from types and payload lengths only, no container overhead.
// All arithmetic is unsigned and wraps modulo 2^32.

namespace {

unsigned int byteLengths(const QVector<QByteArray>& texts)
{
    unsigned int sum = 0;
    for (const QByteArray& text : texts)
        sum += unsigned(text.size());
    return sum;
}

// Entries of the first element vector (1 when it is empty); the others are
// taken to be as long.
template <class T>
unsigned int firstLength(const QVector<QVector<T>>& arrays)
{
    // Calling first() needs a non-empty outer vector; DataVector::memorySize returns before this
    // when the column has no elements.
    const int s = arrays.first().size();
    return s > 0 ? unsigned(s) : 1u;
}

} // namespace

unsigned int TypedValue::memorySize() const
{
    switch (type) {
    case TypeBool: return 1;
    case TypeInt:
    case TypeFloat:
    case TypeCategorical: return 4;
    case TypeInt64:
    case TypeFloat64: return 8;
    case TypeString:
    case TypeByteArray: return unsigned(payload.bytes.size());
    case TypeBoolArray: return unsigned(payload.boolArray.size());
    case TypeCategoricalArray: return unsigned(payload.categoricalArray.codes.size());
    case TypeIntArray: return 4u * unsigned(payload.intArray.size());
    case TypeFloatArray: return 4u * unsigned(payload.floatArray.size());
    case TypeFloat64Array: return 8u * unsigned(payload.float64Array.size());
    case TypeStringArray: return byteLengths(payload.stringArray);
    case TypeKeyValuePairs: return payload.keyValuePairs.memorySize();
    case TypeKeyValuePairsArray: {
        unsigned int sum = 0;
        for (const KeyValuePairs& pairs : payload.keyValuePairsArray)
            sum += pairs.memorySize();
        return sum;
    }
    case TypeDataVector: return payload.dataVector.memorySize();
    default: return 0;
    }
}

unsigned int KeyValuePairs::memorySize() const
{
    unsigned int sum = 0;
    for (const TypedValue& value : values)
        sum += value.memorySize();
    return sum;
}

unsigned int DataVector::memorySize() const
{
    const unsigned int n = unsigned(size());
    switch (elementType) {
    case TypeBool:
    case TypeCharacter: return n;
    case TypeInt:
    case TypeFloat:
    case TypeCategorical: return 4u * n;
    case TypeInt64:
    case TypeFloat64: return 8u * n;
    // Text bytes plus 16 per element: "ab" and "cde" give 5 + 32 = 37.
    case TypeString: return byteLengths(elements.strings) + 16u * n;
    default: break;
    }
    // Has to precede the second switch, whose cases read the first element. An empty column counts
    // 0 if its type has storage, otherwise 4.
    if (n == 0)
        return DataVector::hasStorage(elementType) ? 0u : 4u;
    switch (elementType) {
    // Three arrays, the first with 5 entries, give 8 * 3 + 4 * 3 * 5 = 84, whatever the lengths of
    // the other two.
    case TypeIntArray: return 8u * n + 4u * n * firstLength(elements.intArrays);
    case TypeFloatArray: return 8u * n + 4u * n * firstLength(elements.floatArrays);
    case TypeFloat64Array: return 8u * n * (firstLength(elements.float64Arrays) + 1u);
    case TypeBoolArray: return n * (firstLength(elements.boolArrays) + 8u);
    case TypeCategoricalArray: return n * (firstLength(elements.intArrays) + 8u);
    // Counts 16 per list and 16 per entry but no text bytes: two lists, the first of 3 entries,
    // give 16 * 2 * 4 = 128.
    case TypeStringArray: return 16u * n * (firstLength(elements.stringArrays) + 1u);
    default: return 4;
    }
}
