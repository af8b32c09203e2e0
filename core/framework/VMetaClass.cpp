/*
 * Converts option sets to and from keyed data forms by walking the field list of their meta class.
 * Writing goes from toData() through each field's meta type to the object's Qt properties; reading
 * starts at createFromData(), which looks up the class by name, checks and migrates the form,
 * creates the object and then fills it. The nested option types call back into the same registry,
 * so sets inside sets are rebuilt recursively. The registry is shared by the whole process and
 * takes no lock of its own.
 */
#include "core/framework/VMetaClass.h"

#include "core/framework/MetaTypeScalar.h"

namespace {

const TypedValue& invalidValue()
{
    static const TypedValue value;
    return value;
}

} // namespace

// ---- VMetaClassBase

bool VMetaClassBase::validate(const QObject* object, QString* error) const
{
    for (const VMetaField& field : fields) {
        // The kind check is what makes the cast below valid. Fields of other kinds, nested option
        // sets among them, pass unchecked.
        if (!field.type || field.type->kind() != MetaTypeBase::KindUnit)
            continue;
        const MetaTypeUnit* unit = static_cast<const MetaTypeUnit*>(field.type);
        if (!unit->isValid(object->property(field.name.constData()))) {
            if (error)
                *error = unit->describe();
            return false;
        }
    }
    return true;
}

void VMetaClassBase::fromData(QObject* object, const KeyValuePairs& form) const
{
    for (const VMetaField& field : fields) {
        if (!field.type)
            continue;
        int index = form.indexOf(field.name);
        // Aliases are tried in order and only when the field's own name is absent. A value that is
        // present under that name but does not convert does not lead to a second try.
        if (index < 0) {
            for (const QByteArray& alias : field.aliases) {
                index = form.indexOf(alias);
                if (index >= 0)
                    break;
            }
        }
        // A form may list more names than values; a name without a value counts as absent.
        if (index < 0 || index >= form.values.size())
            continue;
        QVariant out;
        if (field.type->fromData(form.values.at(index), &out))
            object->setProperty(field.name.constData(), out);
    }
}

KeyValuePairs VMetaClassBase::toData(const QObject* object) const
{
    KeyValuePairs fieldsForm;
    for (const VMetaField& field : fields) {
        if (field.type)
            fieldsForm.append(field.name, field.type->toData(object->property(field.name.constData())));
    }
    KeyValuePairs form;
    form.append("className", TypedValue(QByteArray(className())));
    // Version 1 is left out because createFromData() assumes 1 when the entry is absent.
    if (classVersion() > 1)
        form.append("classVersion", TypedValue(classVersion()));
    form.append("fields", TypedValue(fieldsForm));
    return form;
}

// Two passes, so a real name beats an alias wherever it stands: if the first field has the alias
// "size" and the second is named "size", the second is found.
MetaTypeBase* VMetaClassBase::findField(const QByteArray& name) const
{
    for (const VMetaField& field : fields)
        if (field.name == name)
            return field.type;
    for (const VMetaField& field : fields)
        for (const QByteArray& alias : field.aliases)
            if (alias == name)
                return field.type;
    return nullptr;
}

// Keeps the pointer, so the meta type must live as long as this class.
void VMetaClassBase::addField(MetaTypeBase* type, const QList<QByteArray>& aliases)
{
    fields.append(VMetaField(type->name.toUtf8(), type, aliases));
}

// ---- VMetaOptionsBase

KeyValuePairs VMetaOptionsBase::toData(const QObject* object) const
{
    KeyValuePairs form = VMetaClassBase::toData(object);
    const VOptionsData* options = qobject_cast<const VOptionsData*>(object);
    // The ids stand beside "fields", not inside it, where createFromData() looks for them.
    if (options && options->dbId != -1) {
        form.append("dbId", TypedValue(options->dbId));
        form.append("dbGroupId", TypedValue(options->dbGroupId));
    }
    return form;
}

// ---- VMetaClassRegistry

VMetaClassRegistry& VMetaClassRegistry::instance()
{
    // Built on first use, so classes can register during static initialisation whatever the order
    // of the source files.
    static VMetaClassRegistry registry;
    return registry;
}

// A name or alias registered again replaces the earlier entry.
void VMetaClassRegistry::registerClass(VMetaClassBase* meta, const QStringList& aliases)
{
    byName.insert(QString::fromLatin1(meta->className()), meta);
    for (const QString& alias : meta->classAliases)
        byAlias.insert(alias, meta);
    for (const QString& alias : aliases)
        byAlias.insert(alias, meta);
}

VMetaClassBase* VMetaClassRegistry::find(const QString& name) const
{
    // Class names come before aliases, so an alias cannot hide a class of that name.
    if (VMetaClassBase* meta = byName.value(name))
        return meta;
    return byAlias.value(name);
}

QStringList VMetaClassRegistry::aliases(const VMetaClassBase* meta) const
{
    // Searches the whole alias table; the order of the result is that of the hash and not fixed.
    QStringList result;
    for (auto it = byAlias.constBegin(); it != byAlias.constEnd(); ++it)
        if (it.value() == meta)
            result << it.key();
    return result;
}

// All refusals come before create(), so a refused form leaves no object behind.
VOptionsData* VMetaClassRegistry::createFromData(const KeyValuePairs& data,
                                                 VMetaClassBase* fallback) const
{
    const QString name = QString::fromUtf8(data.value("className", TypedValue(QByteArray())).displayText());
    const int version = data.value("classVersion", TypedValue(1)).toIntRounded();
    const int dbId = data.value("dbId", TypedValue(-1)).toIntRounded();
    const int dbGroupId = data.value("dbGroupId", TypedValue(-1)).toIntRounded();

    VMetaClassBase* meta = find(name);
    if (!meta)
        meta = fallback;
    if (!meta)
        return nullptr;
    const TypedValue fieldsValue = data.value("fields", invalidValue());
    // An empty class name refuses the form even with a fallback, which serves for names the
    // registry does not know.
    if (version < -1 || name.isEmpty())
        return nullptr;
    // A class without fields ignores whatever "fields" holds.
    if (!meta->fields.isEmpty() && fieldsValue.type != TypeInvalid
        && fieldsValue.type != TypeKeyValuePairs)
        return nullptr;
    KeyValuePairs fieldsForm;
    if (fieldsValue.type == TypeKeyValuePairs)
        fieldsForm = fieldsValue.keyValuePairs();
    // Called once for the whole gap: a form without a version counts as 1, so for a class at 3 the
    // function must go from 1 to 3 itself. It changes the copy in fieldsForm and sees the stored
    // form unchanged. Without a migrate function, an older form is read as it stands.
    if (meta->classVersion() > version && meta->migrate) {
        if (!meta->migrate(meta, data, &fieldsForm))
            return nullptr;
    }
    VOptionsData* object = meta->create();
    if (!object)
        return nullptr;
    meta->fromData(object, fieldsForm);
    if (dbId >= 0)
        object->setDbIds(dbId, dbGroupId);
    return object;
}

// ---- Nested option sets

MetaTypeOptions::MetaTypeOptions(const QString& name, const QString& title,
                                 const QString& description, VMetaClassBase* nestedClass)
    : MetaTypeBase("options", name, title, description), nestedClass(nestedClass)
{
}

bool MetaTypeOptions::fromData(const TypedValue& value, QVariant* out) const
{
    if (value.type == TypeKeyValuePairs) {
        // The new object has count 0 and the handle becomes its owner. A refused form gives a null
        // handle, yet the field counts as converted and is overwritten.
        VOptionsData* object = VMetaClassRegistry::instance().createFromData(value.keyValuePairs(), nestedClass);
        *out = QVariant::fromValue(VOptionsValue(object));
        return true;
    }
    // Clears the field; toData() writes a default value for a null handle.
    if (value.type == TypeInvalid) {
        *out = QVariant::fromValue(VOptionsValue());
        return true;
    }
    return false;
}

TypedValue MetaTypeOptions::toData(const QVariant& value) const
{
    const VOptionsValue handle = value.value<VOptionsValue>();
    if (handle.isNull())
        return TypedValue();
    const VOptionsData* object = handle.constData();
    // Uses the object's own meta class rather than nestedClass, so the form names the class the
    // object really has.
    return TypedValue(object->metaClass()->toData(object));
}

MetaTypeOptionsList::MetaTypeOptionsList(const QString& name, const QString& title,
                                         const QString& description, VMetaClassBase* nestedClass)
    : MetaTypeBase("optionslist", name, title, description), nestedClass(nestedClass)
{
}

bool MetaTypeOptionsList::fromData(const TypedValue& value, QVariant* out) const
{
    if (value.type != TypeKeyValuePairsArray)
        return false;
    QVector<VOptionsValue> handles;
    // A refused element becomes a null handle, which keeps positions: three forms with the second
    // refused give three handles, the middle one null.
    for (const KeyValuePairs& element : value.keyValuePairsArray())
        handles.append(VOptionsValue(VMetaClassRegistry::instance().createFromData(element, nestedClass)));
    *out = QVariant::fromValue(handles);
    return true;
}

TypedValue MetaTypeOptionsList::toData(const QVariant& value) const
{
    QVector<KeyValuePairs> forms;
    for (const VOptionsValue& handle : value.value<QVector<VOptionsValue>>()) {
        const VOptionsData* object = handle.constData();
        // A null handle is written as an empty form so that later elements keep their index.
        forms.append(object ? object->metaClass()->toData(object) : KeyValuePairs());
    }
    return TypedValue(forms);
}
