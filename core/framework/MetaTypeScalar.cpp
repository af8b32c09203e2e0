/*
 * Implements the scalar field types: each converts a property value to and from TypedValue data
 * and text, checks it, and words its rule for a message. The numeric types build a candidate
 * QVariant and pass it through their own isValid before storing it, so the bounds are tested in
 * one place for data and text alike. The bounds are plain members read at each call, so changing
 * one affects later checks but not values already stored.
 */
#include "core/framework/MetaTypeScalar.h"

#include "core/values/MissingValues.h"
#include "core/values/TextToValue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A bound is set when it is not bit for bit its no-bound mark (so NaN is set).
bool isSet(double bound, double noBound)
{
    return std::memcmp(&bound, &noBound, sizeof bound) != 0;
}

} // namespace

// Fifteen digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3, but they do not always
// restore the exact double. The longest result, with sign and exponent, is far below the 64 bytes
// of the buffer.
QString formatDouble15g(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return QString::fromLatin1(buffer);
}

// ---- Bool

MetaTypeBool::MetaTypeBool(const QString& name, const QString& title, const QString& description,
                           bool defaultValue)
    : MetaTypeUnit("bool", name, title, description), defaultValue(defaultValue)
{
}

// Accepts numbers only when they are exactly 0 or 1; 2 or 0.5 is refused rather than taken as
// true. *out stays untouched on refusal.
bool MetaTypeBool::fromData(const TypedValue& value, QVariant* out) const
{
    bool result;
    switch (value.type) {
    case TypeBool:
        result = value.payload.boolValue != 0; // the missing byte reads as true
        break;
    case TypeInt:
    case TypeCategorical: {
        // A categorical value is judged by its code; its label plays no part.
        const int n = value.type == TypeInt ? value.payload.intValue : value.payload.categorical.code;
        if (n != 0 && n != 1)
            return false;
        result = n == 1;
        break;
    }
    case TypeInt64:
        if (value.payload.int64Value != 0 && value.payload.int64Value != 1)
            return false;
        result = value.payload.int64Value == 1;
        break;
    case TypeFloat64:
    case TypeFloat: {
        const double x = value.type == TypeFloat64 ? value.payload.float64Value : value.payload.floatValue;
        // NaN differs from both constants, so it is refused here as well.
        if (x != 0.0 && x != 1.0)
            return false;
        result = x == 1.0;
        break;
    }
    case TypeString: {
        const char parsed = parseBool(value.payload.bytes);
        // A parse result of 2 means that the text gave no truth value; it must be caught before
        // the comparison with 1, which would read it as false.
        if (parsed == 2)
            return false;
        result = parsed == 1;
        break;
    }
    default:
        return false;
    }
    *out = QVariant(result);
    return true;
}

TypedValue MetaTypeBool::toData(const QVariant& value) const
{
    // Building from false gives the value its Bool type; the byte is then replaced by the low byte
    // of the integer. A property holding the integer 2 is therefore written as byte 2, where a
    // conversion to bool would have flattened it to 1.
    TypedValue data(false);
    data.payload.boolValue = char(value.toInt() & 0xff);
    return data;
}

bool MetaTypeBool::fromString(const QString& text, QVariant* out, bool words) const
{
    // Words are an addition, not a replacement: when neither matches, "0" and "1" are still tried
    // below, so both forms can be read with words on.
    if (words) {
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            *out = QVariant(true);
            return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            *out = QVariant(false);
            return true;
        }
    }
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || (n != 0 && n != 1))
        return false;
    *out = QVariant(n == 1);
    return true;
}

QString MetaTypeBool::toString(const QVariant& value, bool words) const
{
    const bool truth = value.toBool();
    if (words)
        return truth ? QStringLiteral("True") : QStringLiteral("False");
    return truth ? QStringLiteral("1") : QStringLiteral("0");
}

// A QVariant of another type passes when it converts to 0 or 1, so the text "1" is valid although
// it is not a bool.
bool MetaTypeBool::isValid(const QVariant& value) const
{
    if (value.userType() == QMetaType::Bool)
        return true;
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && (n == 0 || n == 1);
}

QString MetaTypeBool::describe() const
{
    return title + QStringLiteral(" must be a valid boolean value (0 or 1).\n");
}

// ---- Int

MetaTypeInt::MetaTypeInt(const QString& name, const QString& title, const QString& description,
                         int defaultValue)
    : MetaTypeUnit("int", name, title, description), defaultValue(defaultValue)
{
}

// Unlike fromString, a number outside the bounds is a failure here, so the caller can tell that
// nothing was stored.
bool MetaTypeInt::fromData(const TypedValue& value, QVariant* out) const
{
    bool ok = false;
    const int n = value.toIntRounded(&ok);
    if (!ok)
        return false;
    const QVariant candidate(n);
    if (!isValid(candidate))
        return false;
    *out = candidate;
    return true;
}

TypedValue MetaTypeInt::toData(const QVariant& value) const
{
    return TypedValue(value.toInt());
}

// The result tells whether the text was a number, not whether it was stored. With lessThan at 10,
// "12" returns true and *out keeps its earlier content, so the caller needs a sensible value in it
// beforehand.
bool MetaTypeInt::fromString(const QString& text, QVariant* out, bool) const
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok)
        return false;
    const QVariant candidate(n);
    if (isValid(candidate))
        *out = candidate;
    return true;
}

QString MetaTypeInt::toString(const QVariant& value, bool) const
{
    return value.toString();
}

// The QVariant must hold exactly an int; a bool or a 64-bit integer is refused whatever its value.
// All bounds that are set must hold together: greaterThan 0 with lessOrEqual 10 accepts 1 to 10.
bool MetaTypeInt::isValid(const QVariant& value) const
{
    if (value.userType() != QMetaType::Int)
        return false;
    const int n = value.toInt();
    if (greaterThan != noLowerBound && !(n > greaterThan))
        return false;
    if (greaterOrEqual != noLowerBound && !(n >= greaterOrEqual))
        return false;
    if (lessThan != noUpperBound && !(n < lessThan))
        return false;
    if (lessOrEqual != noUpperBound && !(n <= lessOrEqual))
        return false;
    return true;
}

QString MetaTypeInt::describe() const
{
    QString text = title + QStringLiteral(" must be");
    bool lower = false;
    if (greaterThan != noLowerBound) {
        text += QStringLiteral(" greater than %1").arg(greaterThan);
        lower = true;
    }
    if (greaterOrEqual != noLowerBound) {
        text += QStringLiteral(" greater than or equal to %1").arg(greaterOrEqual);
        lower = true;
    }
    if (lessThan != noUpperBound || lessOrEqual != noUpperBound) {
        if (lower)
            text += QStringLiteral(" and ");
        if (lessThan != noUpperBound)
            text += QStringLiteral(" less than %1").arg(lessThan);
        if (lessOrEqual != noUpperBound)
            text += QStringLiteral(" less than or equal to %1").arg(lessOrEqual);
    }
    return text + QStringLiteral(".\n");
}

// ---- Double

MetaTypeDouble::MetaTypeDouble(const QString& name, const QString& title,
                               const QString& description, double defaultValue)
    : MetaTypeUnit("double", name, title, description), defaultValue(defaultValue)
{
}

// The type decides how the number is obtained, and the bounds are then checked once for all types.
bool MetaTypeDouble::fromData(const TypedValue& value, QVariant* out) const
{
    double x;
    // Missing values are caught before the switch; otherwise the missing code of an integer or
    // bool would be stored as an ordinary number.
    if (isMissing(value)) {
        x = missingFloat64;
    } else {
        switch (value.type) {
        case TypeBool: x = value.payload.boolValue; break;
        case TypeInt: x = value.payload.intValue; break;
        case TypeCategorical: x = value.payload.categorical.code; break;
        // A double holds integers exactly up to 2^53, so a larger 64-bit value may be rounded.
        case TypeInt64: x = double(value.payload.int64Value); break;
        case TypeFloat64: x = value.payload.float64Value; break;
        case TypeFloat: x = value.payload.floatValue; break;
        case TypeString: {
            bool ok = false;
            x = toDoubleOrMissing(value.payload.bytes, &ok);
            if (!ok)
                return false;
            break;
        }
        default:
            return false;
        }
    }
    const QVariant candidate(x);
    if (!isValid(candidate))
        return false;
    *out = candidate;
    return true;
}

TypedValue MetaTypeDouble::toData(const QVariant& value) const
{
    return TypedValue(value.toDouble());
}

// As in MetaTypeInt, true means that the text was a number; *out changes only if the number also
// passes the bounds.
bool MetaTypeDouble::fromString(const QString& text, QVariant* out, bool) const
{
    bool ok = false;
    const double x = text.toDouble(&ok);
    if (!ok)
        return false;
    const QVariant candidate(x);
    if (isValid(candidate))
        *out = candidate;
    return true;
}

QString MetaTypeDouble::toString(const QVariant& value, bool) const
{
    return formatDouble15g(value.toDouble());
}

// Needed by isValid for NaN, which the comparisons with the bounds cannot refuse.
bool MetaTypeDouble::hasBound() const
{
    return isSet(greaterThan, noLowerBound) || isSet(greaterOrEqual, noLowerBound)
        || isSet(lessThan, noUpperBound) || isSet(lessOrEqual, noUpperBound);
}

bool MetaTypeDouble::isValid(const QVariant& value) const
{
    // An int QVariant is refused even when its value is in range, so callers have to wrap the
    // number as a double first.
    const int type = value.userType();
    if (type != QMetaType::Double && type != QMetaType::Float)
        return false;
    const double x = value.toDouble();
    // NaN would pass every comparison below; a bounded field refuses it.
    if (std::isnan(x))
        return !hasBound();
    // Written as refusals, so a NaN bound refuses nothing.
    if (isSet(greaterThan, noLowerBound) && x <= greaterThan)
        return false;
    if (isSet(greaterOrEqual, noLowerBound) && x < greaterOrEqual)
        return false;
    // The mark is a tiny positive number, so zero and negative values remain usable as upper
    // bounds: lessThan 0 is a real bound and refuses 0.
    if (isSet(lessThan, noUpperBound) && x >= lessThan)
        return false;
    if (isSet(lessOrEqual, noUpperBound) && x > lessOrEqual)
        return false;
    return true;
}

// Names the bounds that isValid enforces, using the same isSet test so that message and check
// agree. With the title "Rate", greaterOrEqual 0 and lessThan 1 give "Rate must be greater than or
// equal to 0 and less than 1."
QString MetaTypeDouble::describe() const
{
    QString text = title + QStringLiteral(" must be");
    bool lower = false;
    if (isSet(greaterThan, noLowerBound)) {
        text += QStringLiteral(" greater than %1").arg(greaterThan);
        lower = true;
    }
    if (isSet(greaterOrEqual, noLowerBound)) {
        text += QStringLiteral(" greater than or equal to %1").arg(greaterOrEqual);
        lower = true;
    }
    const bool lt = isSet(lessThan, noUpperBound);
    const bool le = isSet(lessOrEqual, noUpperBound);
    if (lt || le) {
        // The joining word is needed only when a lower bound has already been written.
        if (lower)
            text += QStringLiteral(" and");
        if (lt)
            text += QStringLiteral(" less than %1").arg(lessThan);
        if (le)
            text += QStringLiteral(" less than or equal to %1").arg(lessOrEqual);
    }
    return text + QStringLiteral(".\n");
}
