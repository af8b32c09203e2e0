/*
 * Converts whole arrays and columns to vectors of one element type, carrying missing elements over
 * to the missing marker of the target type. The TypedValue methods share startArrayConversion,
 * which settles missing and non-array values before the switch on the stored type. The DataVector
 * methods ask isColumnConvertible instead and switch on the column's element type. The two
 * families differ on purpose-relevant points: how floats become integers, which numbers count as
 * true, and whether categories give codes or parsed texts.
 */
#include "core/values/ArrayConversion.h"

#include "core/values/ConversionHelpers.h"
#include "core/values/DataVector.h"
#include "core/values/MissingValues.h"
#include "core/values/Rounding.h"
#include "core/values/TextToValue.h"

namespace {

// Shared first steps of the array conversions: a missing value gives an
// empty array (ok), a value that is no array gives an empty array (not ok).
bool startArrayConversion(const TypedValue& value, bool* ok)
{
    // Set before the elements are converted, because some element steps are handed ok as well and
    // must have the last word.
    setOk(ok, true);
    // Tested before the array check, so a missing value of a non-array type still counts as a
    // successful conversion to nothing.
    if (isMissing(value))
        return false;
    if (!isArrayType(value.type)) {
        setOk(ok, false);
        return false;
    }
    return true;
}

// Must name the same types as the switches in the column methods below. A type listed here but not
// there would report success with an empty vector.
bool isColumnConvertible(int elementType)
{
    switch (elementType) {
    case TypeBool:
    case TypeInt:
    case TypeFloat64:
    case TypeString:
    case TypeFloat:
    case TypeCategorical:
        return true;
    default:
        return false;
    }
}

} // namespace

// Only the float and double branches pass ok on to the element step. Text elements go through
// toIntOrMissing without it, so they leave ok true.
QVector<int> TypedValue::toIntArray(bool* ok) const
{
    if (!startArrayConversion(*this, ok))
        return QVector<int>();
    switch (type) {
    case TypeIntArray:
        return payload.intArray;
    case TypeFloatArray:
        return mapElements<int>(payload.floatArray, [ok](float x) {
            return x == missingFloat ? missingInt : roundToInt(x, ok);
        });
    case TypeFloat64Array:
        return mapElements<int>(payload.float64Array, [ok](double x) {
            // Doubles are missing at or below the marker, not just when equal to it, so negative
            // infinity counts as missing as well. NaN fails this comparison and goes on to
            // roundToInt.
            return x <= missingFloat64 ? missingInt : roundToInt(x, ok);
        });
    case TypeBoolArray:
        return mapElements<int>(payload.boolArray,
                                [](char b) { return b == missingBool ? missingInt : int(b); });
    case TypeStringArray:
        return mapElements<int>(payload.stringArray,
                                [](const QByteArray& text) { return toIntOrMissing(text); });
    // startArrayConversion has let only array types through, so this is the one left. The codes
    // are returned as they are; the labels play no part.
    default: // TypeCategoricalArray
        return payload.categoricalArray.codes;
    }
}

// Missing markers are translated before the cast, since each type has its own marker and a plain
// cast would turn a missing element into an ordinary number.
QVector<float> TypedValue::toFloatArray(bool* ok) const
{
    if (!startArrayConversion(*this, ok))
        return QVector<float>();
    switch (type) {
    case TypeIntArray:
        return mapElements<float>(payload.intArray,
                                  [](int x) { return x == missingInt ? missingFloat : float(x); });
    case TypeFloatArray:
        return payload.floatArray;
    case TypeFloat64Array:
        return mapElements<float>(payload.float64Array, [](double x) {
            return x <= missingFloat64 ? missingFloat : float(x);
        });
    case TypeBoolArray:
        return mapElements<float>(payload.boolArray,
                                  [](char b) { return b == missingBool ? missingFloat : float(b); });
    case TypeStringArray:
        return mapElements<float>(payload.stringArray,
                                  [](const QByteArray& text) { return toFloatOrMissing(text); });
    // Unlike toIntArray, which returns the codes, this parses the category texts. An element with
    // code 0 and label "2.5" is converted from "2.5", not from 0.
    default:
        return mapElements<float>(categoricalArrayTexts(*this),
                                  [](const QByteArray& text) { return toFloatOrMissing(text); });
    }
}

// Same scheme as toFloatArray. Widening an int or a float to double is exact, so only the text
// branches depend on parsing.
QVector<double> TypedValue::toFloat64Array(bool* ok) const
{
    if (!startArrayConversion(*this, ok))
        return QVector<double>();
    switch (type) {
    case TypeIntArray:
        return mapElements<double>(payload.intArray,
                                   [](int x) { return x == missingInt ? missingFloat64 : double(x); });
    case TypeFloatArray:
        return mapElements<double>(payload.floatArray, [](float x) {
            return x == missingFloat ? missingFloat64 : double(x);
        });
    case TypeFloat64Array:
        return payload.float64Array;
    case TypeBoolArray:
        return mapElements<double>(payload.boolArray, [](char b) {
            return b == missingBool ? missingFloat64 : double(b);
        });
    case TypeStringArray:
        return mapElements<double>(payload.stringArray,
                                   [](const QByteArray& text) { return toDoubleOrMissing(text); });
    default:
        return mapElements<double>(categoricalArrayTexts(*this),
                                   [](const QByteArray& text) { return toDoubleOrMissing(text); });
    }
}

// Numbers go through strictBool, which accepts 0 and 1 only: 2 and 0.5 become missingBool. The
// missing markers need no test of their own, being neither 0 nor 1.
QVector<char> TypedValue::toBoolArray(bool* ok) const
{
    if (!startArrayConversion(*this, ok))
        return QVector<char>();
    switch (type) {
    case TypeIntArray:
        return mapElements<char>(payload.intArray, strictBool<int>);
    case TypeFloatArray:
        return mapElements<char>(payload.floatArray, strictBool<float>);
    case TypeFloat64Array:
        return mapElements<char>(payload.float64Array, strictBool<double>);
    case TypeBoolArray:
        return payload.boolArray;
    case TypeStringArray:
        return mapElements<char>(payload.stringArray,
                                 [](const QByteArray& text) { return parseBool(text); });
    default:
        return mapElements<char>(categoricalArrayTexts(*this),
                                 [](const QByteArray& text) { return parseBool(text); });
    }
}

// Missing elements become missingText(), the text that the column conversions below test for in
// turn.
QVector<QByteArray> TypedValue::toStringArray(bool* ok) const
{
    if (!startArrayConversion(*this, ok))
        return QVector<QByteArray>();
    switch (type) {
    case TypeIntArray:
        return mapElements<QByteArray>(payload.intArray, [](int x) {
            return x == missingInt ? missingText() : QByteArray::number(x);
        });
    case TypeFloatArray:
        return mapElements<QByteArray>(payload.floatArray, [](float x) {
            // Six significant digits hide the noise of widening, so 0.1f gives "0.1". They also
            // shorten large numbers: 1234567 gives "1.23457e+06", which does not convert back to
            // the same value.
            return x == missingFloat ? missingText() : QByteArray::number(double(x), 'g', 6);
        });
    case TypeFloat64Array:
        return mapElements<QByteArray>(payload.float64Array, [](double x) {
            return x <= missingFloat64 ? missingText() : QByteArray::number(x, 'g', 6);
        });
    case TypeBoolArray:
        return mapElements<QByteArray>(payload.boolArray, [](char b) {
            // The char is widened to int so that the text is the digit "0" or "1".
            return b == missingBool ? missingText() : QByteArray::number(int(b));
        });
    case TypeStringArray:
        return payload.stringArray;
    default:
        return categoricalArrayTexts(*this);
    }
}

// The column vectors truncate floats and take every non-zero number as true.

QVector<double> DataVector::toFloat64Vector(bool* ok) const
{
    // Here ok depends on the element type alone. An element whose text cannot be parsed becomes
    // missing without lowering ok.
    setOk(ok, isColumnConvertible(elementType));
    switch (elementType) {
    case TypeBool:
        return mapElements<double>(elements.bools, [](char b) {
            return b == missingBool ? missingFloat64 : double(b);
        });
    // A categorical column gives its codes as numbers and never looks at the labels, whereas
    // TypedValue::toFloat64Array parses the category texts.
    case TypeInt:
    case TypeCategorical:
        return mapElements<double>(elements.ints,
                                   [](int x) { return x == missingInt ? missingFloat64 : double(x); });
    case TypeFloat64:
        return elements.float64s;
    case TypeString:
        return mapElements<double>(elements.strings, [](const QByteArray& text) {
            // The missing text is recognised by comparison first, so it never reaches the number
            // parser.
            return text == missingText() ? missingFloat64 : toDoubleOrMissing(text);
        });
    case TypeFloat:
        return mapElements<double>(elements.floats, [](float x) {
            return x == missingFloat ? missingFloat64 : double(x);
        });
    default:
        return QVector<double>();
    }
}

// Integer and categorical columns return the stored vector itself, which Qt shares until one side
// changes it.
QVector<int> DataVector::toIntVector(bool* ok) const
{
    setOk(ok, isColumnConvertible(elementType));
    switch (elementType) {
    case TypeBool:
        return mapElements<int>(elements.bools,
                                [](char b) { return b == missingBool ? missingInt : int(b); });
    case TypeInt:
    case TypeCategorical:
        return elements.ints;
    case TypeFloat64:
        return mapElements<int>(elements.float64s, [ok](double x) {
            // Cuts off the fraction, so 2.9 gives 2, where TypedValue::toIntArray calls
            // roundToInt. ok was set above and is handed on, so the element step can still change
            // it.
            return x <= missingFloat64 ? missingInt : truncateToInt(x, ok);
        });
    case TypeString:
        return mapElements<int>(elements.strings, [](const QByteArray& text) {
            return text == missingText() ? missingInt : toIntOrMissing(text);
        });
    case TypeFloat:
        return mapElements<int>(elements.floats, [ok](float x) {
            return x == missingFloat ? missingInt : truncateToInt(double(x), ok);
        });
    default:
        return QVector<int>();
    }
}

// Large integers can lose digits here: a float holds whole numbers exactly only up to 16777216, so
// 16777217 becomes 16777216.
QVector<float> DataVector::toFloatVector(bool* ok) const
{
    setOk(ok, isColumnConvertible(elementType));
    switch (elementType) {
    case TypeBool:
        return mapElements<float>(elements.bools,
                                  [](char b) { return b == missingBool ? missingFloat : float(b); });
    case TypeInt:
    case TypeCategorical:
        return mapElements<float>(elements.ints,
                                  [](int x) { return x == missingInt ? missingFloat : float(x); });
    case TypeFloat64:
        return mapElements<float>(elements.float64s, [](double x) {
            return x <= missingFloat64 ? missingFloat : float(x);
        });
    case TypeString:
        return mapElements<float>(elements.strings, [](const QByteArray& text) {
            return text == missingText() ? missingFloat : toFloatOrMissing(text);
        });
    case TypeFloat:
        return elements.floats;
    default:
        return QVector<float>();
    }
}

// Numbers are read loosely here: 5 gives 1, where strictBool in TypedValue::toBoolArray would give
// missingBool. Missing must be tested first, because a marker is non-zero and would otherwise read
// as true.
QVector<char> DataVector::toBoolVector(bool* ok) const
{
    setOk(ok, isColumnConvertible(elementType));
    switch (elementType) {
    case TypeBool:
        return elements.bools;
    case TypeInt:
    case TypeCategorical:
        return mapElements<char>(elements.ints, [](int x) {
            return x == missingInt ? missingBool : char(x != 0);
        });
    case TypeFloat64:
        return mapElements<char>(elements.float64s, [](double x) {
            return x <= missingFloat64 ? missingBool : char(x != 0.0);
        });
    case TypeString:
        return mapElements<char>(elements.strings, [](const QByteArray& text) {
            // Texts get no such loose reading; they go through the same parseBool as in the array
            // conversion.
            return text == missingText() ? missingBool : parseBool(text);
        });
    case TypeFloat:
        return mapElements<char>(elements.floats, [](float x) {
            return x == missingFloat ? missingBool : char(x != 0.0f);
        });
    // Types that isColumnConvertible rejects end here, so an empty vector comes with ok false.
    default:
        return QVector<char>();
    }
}
