/*
 * Constructors for the meta type bases and the field entry: the unit and unit-list bases pass
 * their four texts on to MetaTypeBase, which stores them.
 */
#include "core/framework/MetaType.h"

MetaTypeBase::MetaTypeBase(const QByteArray& typeName, const QString& name, const QString& title,
                           const QString& description)
    : typeName(typeName), name(name), title(title), description(description)
{
}

MetaTypeUnit::MetaTypeUnit(const QByteArray& typeName, const QString& name, const QString& title,
                           const QString& description)
    : MetaTypeBase(typeName, name, title, description)
{
}

MetaTypeUnitList::MetaTypeUnitList(const QByteArray& typeName, const QString& name,
                                   const QString& title, const QString& description)
    : MetaTypeBase(typeName, name, title, description)
{
}

// Keeps just the pointer to the meta type, so that object must outlive the entry.
VMetaField::VMetaField(const QByteArray& name, MetaTypeBase* type, const QList<QByteArray>& aliases)
    : name(name), type(type), aliases(aliases)
{
}
