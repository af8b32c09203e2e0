#pragma once

#include "core/framework/MetaType.h"
#include "core/framework/VOptionsData.h"
#include "core/values/KeyValuePairs.h"

#include <QHash>
#include <QVector>

class VMetaClassBase;

// Rewrites the fields of a stored form of an older class version; false
// refuses the form.
typedef bool (*VMigrateFunction)(VMetaClassBase* meta, const KeyValuePairs& storedData,
                                 KeyValuePairs* fields);

// The process-wide description of one option set: name, version, factory and
// its fields in order. Concrete meta classes hold their meta types as members
// and are function-local statics; they are never deleted through this base.
class VMetaClassBase
{
public:
    virtual const char* className() const = 0;
    virtual int classVersion() const = 0;
    virtual const char* description() const = 0;
    // A new object without parent.
    virtual VOptionsData* create() const = 0;
    // The first scalar field whose value is not valid fails with its
    // constraint sentence in *error (when given).
    virtual bool validate(const QObject* object, QString* error) const;
    // Fills the object from the "fields" part of a data form; fields that
    // are absent or do not convert keep their values.
    virtual void fromData(QObject* object, const KeyValuePairs& form) const;
    // The data form: "className", "classVersion" above version 1, "fields".
    virtual KeyValuePairs toData(const QObject* object) const;

    // The field of this name, else the first field with it as an alias.
    MetaTypeBase* findField(const QByteArray& name) const;
    // Appends a field named by the meta type's property name.
    void addField(MetaTypeBase* type, const QList<QByteArray>& aliases = {});

    QVector<VMetaField> fields;
    QStringList classAliases;
    VMigrateFunction migrate = nullptr;

protected:
    VMetaClassBase() = default;
    VMetaClassBase(const VMetaClassBase&) = delete;
    VMetaClassBase& operator=(const VMetaClassBase&) = delete;
    ~VMetaClassBase() = default;
};

// Base of every option-set meta class: its data form adds "dbId" and
// "dbGroupId" when the object has a database id.
class VMetaOptionsBase : public VMetaClassBase
{
public:
    KeyValuePairs toData(const QObject* object) const override;

protected:
    VMetaOptionsBase() = default;
    ~VMetaOptionsBase() = default;
};

// Meta classes by name, for rebuilding objects from stored forms.
class VMetaClassRegistry
{
public:
    static VMetaClassRegistry& instance();

    void registerClass(VMetaClassBase* meta, const QStringList& aliases = {});
    VMetaClassBase* find(const QString& name) const;
    QStringList aliases(const VMetaClassBase* meta) const;
    // A new object (count 0, caller owns it) from a data form, or null when
    // the form is refused. The class named in the form wins over fallback.
    VOptionsData* createFromData(const KeyValuePairs& data, VMetaClassBase* fallback) const;

private:
    QHash<QString, VMetaClassBase*> byName;
    QHash<QString, VMetaClassBase*> byAlias;
};

// A field holding one nested option set (a VOptionsValue).
class MetaTypeOptions : public MetaTypeBase
{
public:
    MetaTypeOptions(const QString& name, const QString& title, const QString& description,
                    VMetaClassBase* nestedClass);

    int kind() const override { return KindOptions; }
    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;

    VMetaClassBase* nestedClass;
};

// A field holding a list of nested option sets (a QVector<VOptionsValue>).
class MetaTypeOptionsList : public MetaTypeBase
{
public:
    MetaTypeOptionsList(const QString& name, const QString& title, const QString& description,
                        VMetaClassBase* nestedClass);

    int kind() const override { return KindOptionsList; }
    bool fromData(const TypedValue& value, QVariant* out) const override;
    TypedValue toData(const QVariant& value) const override;

    VMetaClassBase* nestedClass;
};
