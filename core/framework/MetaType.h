#pragma once

#include "core/values/TypedValue.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// One field of an option set: its kind of value, the Qt property that holds
// it, its label and help text, and conversion between the property value
// (QVariant), the data form (TypedValue) and the text form. Meta types are
// members of their meta class and never deleted through a base pointer, so
// the destructors are protected and not virtual.
class MetaTypeBase
{
public:
    enum Kind { KindUnit = 1, KindUnitList = 2, KindOptions = 3, KindOptionsList = 4 };

    virtual int kind() const = 0;
    // Property value from a stored value; false and *out untouched when the
    // value's type is not accepted or the result breaks a constraint.
    virtual bool fromData(const TypedValue& value, QVariant* out) const = 0;
    virtual TypedValue toData(const QVariant& value) const = 0;

    QByteArray typeName;
    QString name;
    QString title;
    QString description;
    QMap<QString, QVariant> attributes;

protected:
    MetaTypeBase(const QByteArray& typeName, const QString& name, const QString& title,
                 const QString& description);
    MetaTypeBase(const MetaTypeBase&) = default;
    ~MetaTypeBase() = default;
};

// A scalar field: one text in the text form.
class MetaTypeUnit : public MetaTypeBase
{
public:
    int kind() const override { return KindUnit; }
    // The result and the effect on *out differ per type (a number beyond a
    // bound is accepted without a value, for instance).
    virtual bool fromString(const QString& text, QVariant* out, bool words) const = 0;
    virtual QString toString(const QVariant& value, bool words) const = 0;
    virtual bool isValid(const QVariant& value) const = 0;
    // The constraint sentence: the title, a phrase beginning " must", ".\n".
    virtual QString describe() const = 0;

protected:
    MetaTypeUnit(const QByteArray& typeName, const QString& name, const QString& title,
                 const QString& description);
    ~MetaTypeUnit() = default;
};

// A list field: one text per element in the text form.
class MetaTypeUnitList : public MetaTypeBase
{
public:
    int kind() const override { return KindUnitList; }
    virtual bool fromStringList(const QStringList& texts, QVariant* out) const = 0;
    virtual QStringList toStringList(const QVariant& value) const = 0;

protected:
    MetaTypeUnitList(const QByteArray& typeName, const QString& name, const QString& title,
                     const QString& description);
    ~MetaTypeUnitList() = default;
};

// One field entry of a meta class; does not own its meta type.
struct VMetaField
{
    VMetaField() = default;
    VMetaField(const QByteArray& name, MetaTypeBase* type, const QList<QByteArray>& aliases = {});

    QByteArray name;
    MetaTypeBase* type = nullptr;
    QList<QByteArray> aliases;
};
