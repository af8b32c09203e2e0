#pragma once

#include "core/framework/MetaType.h"

#include <QRegExp>

// A fixed table of choices: entry i is (ids[i], names[i], labels[i]).
// Lookups take the first match from the start.
class EnumType
{
public:
    EnumType(const QList<int>& ids, const QStringList& names, const QStringList& labels);

    int indexOfId(int id) const { return ids.indexOf(id); }
    int indexOfName(const QString& name) const { return names.indexOf(name); }
    // The name of the first entry with this id; empty when there is none.
    QString nameOfId(int id) const;

    QList<int> ids;
    QStringList names;
    QStringList labels;
    QStringList extraTexts;
};

// The property holds one of the ids; the word form is the entry's name.
class MetaTypeEnum : public MetaTypeUnit, public EnumType
{
public:
    MetaTypeEnum(const QString& name, const QString& title, const QString& description,
                 int defaultValue, const QList<int>& ids, const QStringList& names,
                 const QStringList& labels);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    bool fromString(const QString& text, QVariant* out, bool words) const override;
    // With words, a value that is no id is written as its number.
    QString toString(const QVariant& value, bool words) const override;
    bool isValid(const QVariant& value) const override;
    QString describe() const override;

    int defaultValue;
};

// A text, optionally constrained by a whole-text pattern and by notEmpty.
class MetaTypeString : public MetaTypeUnit
{
public:
    MetaTypeString(const QString& name, const QString& title, const QString& description,
                   const QString& defaultValue);

    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;
    bool fromString(const QString& text, QVariant* out, bool words) const override;
    QString toString(const QVariant& value, bool words) const override;
    bool isValid(const QVariant& value) const override;
    QString describe() const override;

    QString defaultValue;
    QRegExp pattern;
    bool notEmpty = false;
};
