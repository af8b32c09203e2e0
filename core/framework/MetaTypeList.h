#pragma once

#include "core/framework/MetaType.h"
#include "core/framework/MetaTypeEnum.h"

#include <QVector>

// List fields. The property holds a QVector; toData writes the array type.
// Besides the array type, the text, integer, real and boolean lists read two
// packed forms: a Byte Array value holding all elements, and a String value
// "__base64_data__" followed by those bytes in Base64.

class MetaTypeStringList : public MetaTypeUnitList
{
public:
    MetaTypeStringList(const QString& name, const QString& title, const QString& description);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    bool fromStringList(const QStringList& texts, QVariant* out) const override;
    QStringList toStringList(const QVariant& value) const override;

    QVector<QString> defaultValue;
};

class MetaTypeIntList : public MetaTypeUnitList
{
public:
    MetaTypeIntList(const QString& name, const QString& title, const QString& description);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    bool fromStringList(const QStringList& texts, QVariant* out) const override;
    QStringList toStringList(const QVariant& value) const override;

    QVector<int> defaultValue;
};

class MetaTypeDoubleList : public MetaTypeUnitList
{
public:
    MetaTypeDoubleList(const QString& name, const QString& title, const QString& description);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    bool fromStringList(const QStringList& texts, QVariant* out) const override;
    QStringList toStringList(const QVariant& value) const override;

    QVector<double> defaultValue;
};

class MetaTypeBoolList : public MetaTypeUnitList
{
public:
    MetaTypeBoolList(const QString& name, const QString& title, const QString& description);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    bool fromStringList(const QStringList& texts, QVariant* out) const override;
    QStringList toStringList(const QVariant& value) const override;
};

// Elements are ids of the table. The data form is a Categorical Array whose
// codes are table positions, so it reads back to the same ids whatever they
// are; an element that is no id gets the missing code.
class MetaTypeEnumList : public MetaTypeUnitList, public EnumType
{
public:
    MetaTypeEnumList(const QString& name, const QString& title, const QString& description,
                     const QList<int>& ids, const QStringList& names, const QStringList& labels);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    // A number is taken as it is; any other text must be a name.
    bool fromStringList(const QStringList& texts, QVariant* out) const override;
    // An element that is no id is written as its number.
    QStringList toStringList(const QVariant& value) const override;
};

// The bytes that a packed list value carries: a Byte Array value's bytes, or
// the Base64 content of a String value behind the prefix; false otherwise.
bool packedListBytes(const TypedValue& value, QByteArray* bytes);
