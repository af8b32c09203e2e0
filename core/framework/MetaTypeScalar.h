#pragma once

#include "core/framework/MetaType.h"

#include <cfloat>
#include <climits>

class MetaTypeBool : public MetaTypeUnit
{
public:
    MetaTypeBool(const QString& name, const QString& title, const QString& description,
                 bool defaultValue);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    bool fromString(const QString& text, QVariant* out, bool words) const override;
    QString toString(const QVariant& value, bool words) const override;
    bool isValid(const QVariant& value) const override;
    QString describe() const override;

    bool defaultValue;
};

// Bounds are unset while they hold their no-bound marks.
class MetaTypeInt : public MetaTypeUnit
{
public:
    static constexpr int noLowerBound = INT_MAX;
    static constexpr int noUpperBound = INT_MIN;

    MetaTypeInt(const QString& name, const QString& title, const QString& description,
                int defaultValue);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    // A number that breaks a bound gives true with *out untouched.
    bool fromString(const QString& text, QVariant* out, bool words) const override;
    QString toString(const QVariant& value, bool words) const override;
    bool isValid(const QVariant& value) const override;
    QString describe() const override;

    int defaultValue;
    int greaterThan = noLowerBound;
    int greaterOrEqual = noLowerBound;
    int lessThan = noUpperBound;
    int lessOrEqual = noUpperBound;
};

// The upper no-bound mark is DBL_MIN, the smallest positive normal double;
// a NaN bound counts as set. A field with any bound set refuses NaN.
class MetaTypeDouble : public MetaTypeUnit
{
public:
    static constexpr double noLowerBound = DBL_MAX;
    static constexpr double noUpperBound = DBL_MIN;

    MetaTypeDouble(const QString& name, const QString& title, const QString& description,
                   double defaultValue);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    // A number that breaks a bound gives true with *out untouched.
    bool fromString(const QString& text, QVariant* out, bool words) const override;
    QString toString(const QVariant& value, bool words) const override;
    bool isValid(const QVariant& value) const override;
    QString describe() const override;

    bool hasBound() const;

    double defaultValue;
    double greaterThan = noLowerBound;
    double greaterOrEqual = noLowerBound;
    double lessThan = noUpperBound;
    double lessOrEqual = noUpperBound;
};

// "%.15g" as the C library prints it.
QString formatDouble15g(double value);
