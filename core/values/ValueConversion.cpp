/*
 * Converts a TypedValue to another type, to one number or bool, or to a list of them. Each public
 * function sets ok to true, deals with missing or unsupported sources, and then hands the payload
 * to a helper that reports failure by clearing ok. The helpers rely on that order, since several
 * leave ok alone on success. convertValue uses the rounding methods and the strict toBool, whereas
 * the list converters pass single values to the as* methods and map arrays element by element,
 * turning the missing marker of the source type into that of the target.
 */
#include "core/values/ValueConversion.h"

#include "core/values/ConversionHelpers.h"
#include "core/values/MissingValues.h"
#include "core/values/Rounding.h"
#include "core/values/TextToValue.h"

#include <cmath>

namespace {

// The types the element converters read; a missing value of one of them
// converts to the missing result without failing.
bool isElementConvertible(int type)
{
    // Byte arrays and the array types are not in the list, so the as* methods reject them even
    // when the value is missing.
    switch (type) {
    case TypeBool:
    case TypeInt:
    case TypeInt64:
    case TypeFloat64:
    case TypeFloat:
    case TypeString:
    case TypeCategorical:
        return true;
    default:
        return false;
    }
}

// Expects a value that is not missing and an ok already set to true; convertValue and asDouble see
// to both. A missing int passed straight in would come out as an ordinary number.
double toFloat64Value(const TypedValue& value, bool* ok)
{
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeBool: return p.boolValue ? 1.0 : 0.0;
    case TypeInt: return double(p.intValue);
    // A categorical value converts by its code; the label is not parsed, even if it reads like a
    // number.
    case TypeCategorical: return double(p.categorical.code);
    case TypeInt64: return double(p.int64Value);
    case TypeFloat64: return p.float64Value;
    case TypeFloat: return double(p.floatValue);
    case TypeString: return toDoubleOrMissing(p.bytes, ok);
    default: setOk(ok, false); return missingFloat64;
    }
}

// Same preconditions as toFloat64Value. Its text branch serves convertValue, because asFloat
// parses strings itself before it gets here.
float toFloatValue(const TypedValue& value, bool* ok)
{
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeBool: return p.boolValue ? 1.0f : 0.0f;
    case TypeInt: return float(p.intValue);
    case TypeCategorical: return float(p.categorical.code);
    case TypeInt64: return float(p.int64Value);
    case TypeFloat64: return float(p.float64Value);
    case TypeFloat: return p.floatValue;
    case TypeString: {
        // The separate flag lets a failed parse return missingFloat. Narrowing the missingFloat64
        // from the parser would not reliably give the float marker.
        bool parsed = true;
        const double x = toDoubleOrMissing(p.bytes, &parsed);
        setOk(ok, parsed);
        return parsed ? float(x) : missingFloat;
    }
    default: setOk(ok, false); return missingFloat;
    }
}

// Hands over the bytes of a string or byte array unchanged. Other sources clear ok but still yield
// a value of type byte array, an empty one, not TypeInvalid.
TypedValue byteArrayOf(const TypedValue& value, bool* ok)
{
    if (value.type == TypeString || value.type == TypeByteArray)
        return TypedValue::fromByteArray(value.payload.bytes);
    setOk(ok, false);
    return TypedValue::fromByteArray(QByteArray());
}

// Every element its own category: equal texts are not merged.
TypedValue categoricalArrayOf(const TypedValue& value, bool* ok)
{
    // The codes simply count up: texts [x, x] become codes [0, 1] with labels [x, x], so each code
    // indexes its own label.
    const QVector<QByteArray> texts = value.toStringArray(ok);
    QVector<int> codes(texts.size());
    for (int i = 0; i < codes.size(); ++i)
        codes[i] = i;
    return TypedValue(codes, texts);
}

} // namespace

TypedValue convertValue(const TypedValue& value, int target, bool* ok)
{
    setOk(ok, true);
    // Missing sources leave here, before the switch, so the conversions below need not recognise
    // missing markers and ok stays true.
    if (value.type == TypeInvalid || isMissing(value))
        return setMissingOfType(target);
    switch (target) {
    case TypeBool: {
        // toBool returns a char that can hold more than true and false; a NaN, for instance, gives
        // 2. It is written straight into the payload because a bool argument would turn each
        // nonzero state into true.
        TypedValue result(false);
        result.payload.boolValue = value.toBool(ok);
        return result;
    }
    case TypeInt: return TypedValue(value.toIntRounded(ok));
    case TypeInt64: return TypedValue(value.toInt64Rounded(ok));
    case TypeFloat64: return TypedValue(toFloat64Value(value, ok));
    case TypeFloat: return TypedValue(toFloatValue(value, ok));
    // Text output cannot fail, so no flag is passed and ok keeps the true set above.
    case TypeString: return TypedValue(value.displayText(nullptr));
    case TypeByteArray: return byteArrayOf(value, ok);
    // The result is a category of its own: code 0 with the text of the value as its label. The
    // code of a categorical source is not carried over.
    case TypeCategorical: return TypedValue(0, value.displayText(nullptr));
    case TypeIntArray: return TypedValue(value.toIntArray(ok));
    case TypeFloatArray: return TypedValue(value.toFloatArray(ok));
    case TypeFloat64Array: return TypedValue(value.toFloat64Array(ok));
    case TypeBoolArray: return TypedValue(value.toBoolArray(ok));
    case TypeStringArray: return TypedValue(value.toStringArray(ok));
    case TypeCategoricalArray: return categoricalArrayOf(value, ok);
    default:
        // Targets without a conversion, such as pair lists or columns, accept a source that
        // already has that type and return it as it is.
        if (value.type == target)
            return value;
        setOk(ok, false);
        return TypedValue();
    }
}

// Integer form used by convertValue. The missing check comes first, so a missing source of
// whatever type gives missingInt with ok true, and the switch sees real values only.
int TypedValue::toIntRounded(bool* ok) const
{
    setOk(ok, true);
    if (isMissing(*this))
        return missingInt;
    switch (type) {
    case TypeBool: return payload.boolValue;
    case TypeInt: return payload.intValue;
    // Large values wrap instead of failing: 4294967301, which is 2^32 + 5, gives 5 and ok stays
    // true.
    case TypeInt64: return int(quint32(quint64(payload.int64Value))); // the low 32 bits
    case TypeCategorical: return payload.categorical.code;
    // Rounds half up, so 2.5 gives 3, where asInt truncates to 2.
    case TypeFloat64: return roundToInt(payload.float64Value, ok);
    case TypeFloat: return roundToInt(payload.floatValue, ok);
    case TypeString: return toIntOrMissing(payload.bytes, ok);
    default: setOk(ok, false); return missingInt;
    }
}

qint64 TypedValue::toInt64Rounded(bool* ok) const
{
    setOk(ok, true);
    if (isMissing(*this))
        return missingInt64;
    switch (type) {
    case TypeBool: return payload.boolValue;
    case TypeInt: return payload.intValue;
    case TypeInt64: return payload.int64Value;
    case TypeCategorical: return payload.categorical.code;
    case TypeFloat64: return roundToInt64(payload.float64Value, ok);
    case TypeFloat: return roundToInt64(payload.floatValue, ok);
    case TypeString: {
        // Text is truncated, not rounded: "2.7" gives 2.
        bool parsed = true;
        // A flag of its own separates the two ways to fail: text that is no number returns here,
        // while a number outside the range is left to truncateToInt64.
        const double x = toDoubleOrMissing(payload.bytes, &parsed);
        if (!parsed) {
            setOk(ok, false);
            return missingInt64;
        }
        return truncateToInt64(x, ok);
    }
    default: setOk(ok, false); return missingInt64;
    }
}

// Has no missing check, unlike its siblings. convertValue filters missing values before calling
// it; a direct caller with a missing int sends the raw marker to strictBool.
char TypedValue::toBool(bool* ok) const
{
    setOk(ok, true);
    switch (type) {
    case TypeBool: return payload.boolValue;
    case TypeInt: return strictBool(payload.intValue);
    case TypeInt64: return strictBool(payload.int64Value);
    case TypeCategorical: return strictBool(payload.categorical.code);
    case TypeFloat64: return strictBool(payload.float64Value); // NaN gives 2
    case TypeFloat: return strictBool(payload.floatValue);
    // parseBool gets no flag, so text never clears ok; the returned char is the sole sign of what
    // was recognised.
    case TypeString: return parseBool(payload.bytes);
    default: setOk(ok, false); return missingBool;
    }
}

double TypedValue::asDouble(bool* ok) const
{
    setOk(ok, true);
    // The type check stands before the missing check: an unsupported type is a failure even if its
    // value is missing, whereas a missing int or string leaves ok true.
    if (!isElementConvertible(type)) {
        setOk(ok, false);
        return missingFloat64;
    }
    if (isMissing(*this))
        return missingFloat64;
    return toFloat64Value(*this, ok);
}

// Truncates toward zero: 2.7 gives 2 and -2.7 gives -2, while toIntRounded gives 3 for 2.7.
// Integers of 64 bits keep their low 32 bits in both methods.
int TypedValue::asInt(bool* ok) const
{
    setOk(ok, true);
    if (!isElementConvertible(type)) {
        setOk(ok, false);
        return missingInt;
    }
    if (isMissing(*this))
        return missingInt;
    switch (type) {
    case TypeBool: return payload.boolValue ? 1 : 0;
    case TypeInt: return payload.intValue;
    case TypeCategorical: return payload.categorical.code;
    case TypeInt64: return int(quint32(quint64(payload.int64Value)));
    case TypeFloat64: return truncateToInt(payload.float64Value, ok);
    case TypeFloat: return truncateToInt(double(payload.floatValue), ok);
    // isElementConvertible has let seven types through and six have cases above, so what remains
    // is a string. A type added to that list needs its own case here, or its payload would be read
    // as bytes.
    default: return toIntOrMissing(payload.bytes, ok); // TypeString
    }
}

float TypedValue::asFloat(bool* ok) const
{
    setOk(ok, true);
    if (!isElementConvertible(type)) {
        setOk(ok, false);
        return missingFloat;
    }
    if (isMissing(*this))
        return missingFloat;
    // Text is parsed by the float parser directly, not through a double as in toFloatValue.
    if (type == TypeString)
        return toFloatOrMissing(payload.bytes, ok);
    return toFloatValue(*this, ok);
}

char TypedValue::asBool(bool* ok) const
{
    setOk(ok, true);
    if (!isElementConvertible(type)) {
        setOk(ok, false);
        return missingBool;
    }
    // The payload byte already has the form of the result, so it is returned unchanged with
    // whatever state it holds.
    if (type == TypeBool)
        return payload.boolValue;
    if (isMissing(*this))
        return missingBool;
    // Tests for nonzero, so 5 gives 1. toBool passes numbers to strictBool instead, which is why
    // NaN gives 1 here and 2 there.
    switch (type) {
    case TypeInt: return payload.intValue != 0;
    case TypeCategorical: return payload.categorical.code != 0;
    case TypeInt64: return payload.int64Value != 0;
    case TypeFloat64: return payload.float64Value != 0.0; // NaN gives 1
    case TypeFloat: return payload.floatValue != 0.0f;
    default: return parseBool(payload.bytes); // TypeString
    }
}

// List converters: String Array elements are parsed without a flag of their
// own, so text that is no number changes the element, never ok.

QVector<double> valueToDoubleList(const TypedValue& value, bool* ok)
{
    setOk(ok, true);
    // Past this line the value is one of the six array types. The default branch at the end
    // depends on that when it reads the categorical payload.
    if (!isArrayType(value.type))
        return QVector<double>{value.asDouble(ok)};
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeIntArray:
        // The marker is tested before the cast because double(missingInt) would be a plain number,
        // no longer recognised as missing. The other element lambdas follow the same pattern.
        return mapElements<double>(p.intArray,
                                   [](int x) { return x == missingInt ? missingFloat64 : double(x); });
    case TypeFloatArray:
        return mapElements<double>(p.floatArray, [](float x) {
            return x == missingFloat ? missingFloat64 : double(x);
        });
    case TypeFloat64Array:
        // The vector is returned as stored; Qt shares its data, so no element is copied here.
        return p.float64Array;
    case TypeBoolArray:
        return mapElements<double>(p.boolArray, [](char b) {
            return b == missingBool ? missingFloat64 : b ? 1.0 : 0.0;
        });
    case TypeStringArray:
        return mapElements<double>(p.stringArray, [](const QByteArray& text) {
            return text == missingText() ? missingFloat64 : toDoubleOrMissing(text);
        });
    default:
        // Categorical arrays convert by code, as single categorical values do; the labels are not
        // consulted.
        return mapElements<double>(p.categoricalArray.codes, [](int x) {
            return x == missingInt ? missingFloat64 : double(x);
        });
    }
}

QVector<int> valueToIntList(const TypedValue& value, bool* ok)
{
    setOk(ok, true);
    if (!isArrayType(value.type))
        return QVector<int>{value.asInt(ok)};
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeIntArray:
        return p.intArray;
    case TypeFloatArray:
        // All elements report through the one ok of the caller, so it speaks for the list as a
        // whole and does not tell which element failed.
        return mapElements<int>(p.floatArray, [ok](float x) {
            return x == missingFloat ? missingInt : truncateToInt(double(x), ok);
        });
    case TypeFloat64Array:
        // The test is <=, so -infinity, which lies below every finite double, also becomes
        // missingInt. NaN fails the test and goes on to truncateToInt.
        return mapElements<int>(p.float64Array, [ok](double x) {
            return x <= missingFloat64 ? missingInt : truncateToInt(x, ok);
        });
    case TypeBoolArray:
        return mapElements<int>(p.boolArray,
                                [](char b) { return b == missingBool ? missingInt : b ? 1 : 0; });
    case TypeStringArray:
        return mapElements<int>(p.stringArray, [](const QByteArray& text) {
            return text == missingText() ? missingInt : toIntOrMissing(text);
        });
    default:
        // The codes are passed on as they are, including codes that have no label.
        return p.categoricalArray.codes;
    }
}

QVector<float> valueToFloatList(const TypedValue& value, bool* ok)
{
    setOk(ok, true);
    if (!isArrayType(value.type))
        return QVector<float>{value.asFloat(ok)};
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeIntArray:
        return mapElements<float>(p.intArray,
                                  [](int x) { return x == missingInt ? missingFloat : float(x); });
    case TypeFloatArray:
        return p.floatArray;
    case TypeFloat64Array:
        // The marker of the wider type must be replaced before narrowing, since it does not fit a
        // float. A NaN passes through as NaN.
        return mapElements<float>(p.float64Array, [](double x) {
            return x <= missingFloat64 ? missingFloat : float(x);
        });
    case TypeBoolArray:
        return mapElements<float>(p.boolArray, [](char b) {
            return b == missingBool ? missingFloat : b ? 1.0f : 0.0f;
        });
    case TypeStringArray:
        return mapElements<float>(p.stringArray, [](const QByteArray& text) {
            return text == missingText() ? missingFloat : toFloatOrMissing(text);
        });
    default:
        return mapElements<float>(p.categoricalArray.codes,
                                  [](int x) { return x == missingInt ? missingFloat : float(x); });
    }
}

QVector<char> valueToBoolList(const TypedValue& value, bool* ok)
{
    setOk(ok, true);
    // A single value takes the rules of asBool, which match the nonzero tests below, so a number
    // gives the same result alone or inside an array.
    if (!isArrayType(value.type))
        return QVector<char>{value.asBool(ok)};
    const ValuePayload& p = value.payload;
    switch (value.type) {
    case TypeIntArray:
        return mapElements<char>(p.intArray,
                                 [](int x) { return x == missingInt ? missingBool : char(x != 0); });
    case TypeFloatArray:
        return mapElements<char>(p.floatArray, [](float x) {
            return x == missingFloat ? missingBool : char(x != 0.0f);
        });
    case TypeFloat64Array:
        // NaN is not below the marker and differs from 0.0, so it gives 1, as in asBool.
        return mapElements<char>(p.float64Array, [](double x) {
            return x <= missingFloat64 ? missingBool : char(x != 0.0);
        });
    case TypeBoolArray:
        return p.boolArray;
    case TypeStringArray:
        // The text is tested for missing here, and parseBool sees the rest. As with numbers, an
        // unrecognised text affects its own element and not ok.
        return mapElements<char>(p.stringArray, [](const QByteArray& text) {
            return text == missingText() ? missingBool : parseBool(text);
        });
    default:
        return mapElements<char>(p.categoricalArray.codes,
                                 [](int x) { return x == missingInt ? missingBool : char(x != 0); });
    }
}
