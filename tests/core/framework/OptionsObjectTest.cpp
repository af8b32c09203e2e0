/*
 * Exercises the option classes without XML: defaults, copying, counted handles with copy-on-write,
 * validation, and the key/value form of an object. An object's metaClass() turns it into a form
 * with a class name and fields; the registry goes the other way, choosing a class by name or
 * taking the fallback it is given, then creating and filling an object. The registry and the meta
 * classes are shared by the whole process, so what one test registers or counts is still there for
 * the tests that run after it.
 */
#include "SampleOptions.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

namespace {

// Builds the smallest complete form. It has no classVersion, so callers append one when they test
// versions.
KeyValuePairs formWithFields(const char* className, const KeyValuePairs& fields)
{
    KeyValuePairs form;
    form.append("className", TypedValue(QByteArray(className)));
    form.append("fields", TypedValue(fields));
    return form;
}

TEST(OptionObjects, NewObjectHoldsDefaults)
{
    SampleOptions options;
    EXPECT_TRUE(options.flag());
    EXPECT_EQ(options.count(), 3);
    EXPECT_EQ(options.label(), QString("x"));
    ASSERT_FALSE(options.inner().isNull());
    EXPECT_EQ(static_cast<const InnerOptions*>(options.inner().constData())->depth(), 1);
    options.setCount(7);
    // An unknown name is ignored and does not reset anything else: count stays 7.
    options.reset("noSuchProperty");
    EXPECT_EQ(options.count(), 7);
    options.reset("count");
    EXPECT_EQ(options.count(), 3);
}

// What is copied depends on the closest class both objects share, not on fields that happen to
// have the same name.
TEST(OptionObjects, CopyFromFollowsNearestCommonClass)
{
    SampleOptions source;
    source.setObjectName("named");
    source.setCount(6);
    source.setNames({"a"});

    SampleOptions same;
    same.copyFrom(&source);
    EXPECT_EQ(same.objectName(), QString("named"));
    EXPECT_EQ(same.count(), 6);
    EXPECT_EQ(same.names(), QVector<QString>({"a"}));

    InnerOptions unrelated; // shares only the framework bases
    unrelated.copyFrom(&source);
    // The object name is left out too when only the framework bases are shared, although both
    // objects have one.
    EXPECT_TRUE(unrelated.objectName().isEmpty());
    // Has a count as well, but it is not carried over in either direction: fromPlain keeps its
    // default 3 and plain keeps 1.
    PlainMetaObject plain;
    plain.setCount(1);
    SampleOptions fromPlain;
    fromPlain.copyFrom(&plain);
    EXPECT_EQ(fromPlain.count(), 3);
    plain.copyFrom(&source);
    EXPECT_EQ(plain.count(), 1);

    // Derived into base: count 5 arrives, and extra has no place in the target.
    DerivedOptions derived;
    derived.setCount(5);
    derived.setExtra(99);
    SampleOptions base;
    base.copyFrom(&derived);
    EXPECT_EQ(base.count(), 5);
    DerivedOptions target;
    target.copyFrom(&source); // base into derived: the base's fields only
    EXPECT_EQ(target.count(), 6);
    EXPECT_EQ(target.extra(), 11);
}

TEST(OptionObjects, CopiesLeaveDatabaseIdsUnlessCopyAll)
{
    SampleOptions source;
    source.setDbIds(4, 9);
    source.setCount(2);
    // clone() hands over a new object that the caller must delete. It carries count 2, but its ids
    // are -1 instead of 4 and 9.
    std::unique_ptr<VOptionsData> clone(source.clone());
    EXPECT_EQ(static_cast<SampleOptions*>(clone.get())->count(), 2);
    EXPECT_EQ(clone->dbId, -1);
    EXPECT_EQ(clone->dbGroupId, -1);
    SampleOptions all;
    all.copyAll(source);
    EXPECT_EQ(all.dbId, 4);
    EXPECT_EQ(all.dbGroupId, 9);
}

TEST(OptionHandles, CountsAndCopyOnWrite)
{
    // Declared before the handles, so it is destroyed after them.
    QObject parent;
    auto* original = new SampleOptions;
    original->setParent(&parent);
    EXPECT_EQ(original->referenceCount(), 0);
    VOptionsValue first(original);
    EXPECT_EQ(original->referenceCount(), 1);
    VOptionsValue second(first);
    EXPECT_EQ(original->referenceCount(), 2);

    // data() gives write access, so a shared handle first moves to its own copy. The count of 2
    // splits into 1 for the original, held by first, and 1 for the copy, held by second.
    auto* copy = static_cast<SampleOptions*>(second.data());
    ASSERT_NE(copy, original);
    EXPECT_EQ(copy->parent(), nullptr); // the handles own it, not the original's parent
    copy->setCount(8);
    EXPECT_EQ(original->count(), 3);
    EXPECT_EQ(original->referenceCount(), 1);
    EXPECT_EQ(copy->referenceCount(), 1);
    EXPECT_EQ(first.data(), original); // sole holder: no copy
    // Already the sole holder, so detach() returns the same object.
    EXPECT_EQ(second.detach(), copy);

    VOptionsValue empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.constData(), nullptr);
    // The copy is deleted here, so the pointer named copy must not be used from this point on.
    second = empty; // drops the last reference of the copy
    EXPECT_TRUE(second.isNull());

    // The variant keeps a handle of its own, which raises the count from 1 to 2.
    const QVariant held = QVariant::fromValue(first);
    EXPECT_EQ(original->referenceCount(), 2);
    EXPECT_EQ(held.value<VOptionsValue>().constData(), original);
    // A variant of another type gives an empty handle.
    EXPECT_TRUE(QVariant(5).value<VOptionsValue>().isNull());
}

TEST(OptionHandles, LastHandleDeletesObject)
{
    // A QPointer turns null when its object is deleted, so the deletion can be checked without
    // touching freed memory.
    QPointer<SampleOptions> watch = new SampleOptions;
    {
        VOptionsValue a(watch.data());
        VOptionsValue b = a;
    }
    EXPECT_TRUE(watch.isNull());
}

TEST(MetaClass, ValidateReportsFirstFailingField)
{
    SampleOptions options;
    EXPECT_TRUE(options.validate(nullptr));
    // The setter stores a value beyond the bound; it is validate() that reports it. The message
    // speaks of count alone, although ratio was changed as well.
    options.setCount(9);
    options.setRatio(-1);
    QString error;
    EXPECT_FALSE(options.validate(&error));
    EXPECT_EQ(error, QString("Count must be greater than or equal to 0 and  less than or equal to 8.\n"));
}

TEST(MetaClass, DataFormKeys)
{
    SampleOptions options;
    // With untouched ids and no class version, those keys are left out of the form entirely.
    KeyValuePairs form = options.metaClass()->toData(&options);
    EXPECT_EQ(form.keys, QVector<QByteArray>({"className", "fields"}));
    options.setDbIds(-5, 3);
    form = options.metaClass()->toData(&options);
    EXPECT_EQ(form.keys, QVector<QByteArray>({"className", "fields", "dbId", "dbGroupId"}));
    EXPECT_EQ(form.values.at(2), TypedValue(-5));

    // Index 1 is "fields". The nine entries follow the order of the fields, with the nested set
    // last and stored as a form of its own.
    const KeyValuePairs fields = form.values.at(1).keyValuePairs();
    EXPECT_EQ(fields.keys.size(), 9);
    EXPECT_EQ(fields.keys.at(8), QByteArray("inner"));
    EXPECT_EQ(fields.values.at(8).type, TypeKeyValuePairs);

    // -5 is written but only 0 or more is applied when read back.
    std::unique_ptr<VOptionsData> back(VMetaClassRegistry::instance().createFromData(form, nullptr));
    ASSERT_EQ(back, nullptr); // no class registered under the name and no fallback
    back.reset(VMetaClassRegistry::instance().createFromData(form, &SampleOptionsMeta::instance()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dbId, -1);

    // A class with a version puts it between the name and the fields.
    VersionedOptions versioned;
    form = versioned.metaClass()->toData(&versioned);
    EXPECT_EQ(form.keys, QVector<QByteArray>({"className", "classVersion", "fields"}));
}

TEST(MetaClass, CreateFromDataRefusals)
{
    VMetaClassRegistry& registry = VMetaClassRegistry::instance();
    KeyValuePairs fields;
    fields.append("count", TypedValue(5));

    // An empty name is refused even though a fallback class is given; the fallback helps only with
    // a name that is not registered.
    KeyValuePairs emptyName = formWithFields("", fields);
    EXPECT_EQ(registry.createFromData(emptyName, &SampleOptionsMeta::instance()), nullptr);

    KeyValuePairs textVersion = formWithFields("SampleOptions", fields);
    textVersion.append("classVersion", TypedValue(QByteArray("abc")));
    EXPECT_EQ(registry.createFromData(textVersion, &SampleOptionsMeta::instance()), nullptr);

    // Numbers below 1 do not cause a refusal, unlike the text "abc" above, and the fields are
    // still applied.
    for (int version : {0, -1}) {
        KeyValuePairs form = formWithFields("SampleOptions", fields);
        form.append("classVersion", TypedValue(version));
        std::unique_ptr<VOptionsData> object(registry.createFromData(form, &SampleOptionsMeta::instance()));
        ASSERT_NE(object, nullptr) << version;
        EXPECT_EQ(static_cast<SampleOptions*>(object.get())->count(), 5);
    }

    // A number in place of the fields is refused for SampleOptions but accepted for
    // EmptyOptionsMeta, so the class decides whether the form is usable.
    KeyValuePairs intFields;
    intFields.append("className", TypedValue(QByteArray("X")));
    intFields.append("fields", TypedValue(7));
    EXPECT_EQ(registry.createFromData(intFields, &SampleOptionsMeta::instance()), nullptr);
    std::unique_ptr<VOptionsData> empty(registry.createFromData(intFields, &EmptyOptionsMeta::instance()));
    EXPECT_NE(empty, nullptr);
}

TEST(MetaClass, RegistryNameWinsAndMigrationRunsOnce)
{
    VMetaClassRegistry& registry = VMetaClassRegistry::instance();
    registry.registerClass(&VersionedOptionsMeta::instance(), {"OldVersioned"});
    EXPECT_EQ(registry.find("OldVersioned"), &VersionedOptionsMeta::instance());
    EXPECT_EQ(registry.aliases(&VersionedOptionsMeta::instance()), QStringList({"OldVersioned"}));

    VersionedOptionsMeta& meta = VersionedOptionsMeta::instance();
    // The counter lives in a shared object, so the test compares it with its value at the start,
    // not with zero.
    const int before = meta.migrations;
    KeyValuePairs fields;
    fields.append("depth", TypedValue(4));
    KeyValuePairs form = formWithFields("OldVersioned", fields);
    form.append("classVersion", TypedValue(2));
    // The fallback is a different class on purpose: the cast below succeeds only if the registered
    // name was preferred.
    std::unique_ptr<VOptionsData> object(registry.createFromData(form, &SampleOptionsMeta::instance()));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(meta.migrations, before + 1);
    auto* versioned = qobject_cast<VersionedOptions*>(object.get());
    ASSERT_NE(versioned, nullptr);
    EXPECT_EQ(versioned->depth(), 4);
    // The form holds just a depth, so this text comes from the migration from version 2.
    EXPECT_EQ(versioned->tag(), QString("migrated"));

    KeyValuePairs current = formWithFields("VersionedOptions", fields);
    // Version 3 needs no migration, so the counter must not move again.
    current.append("classVersion", TypedValue(3));
    object.reset(registry.createFromData(current, nullptr));
    EXPECT_EQ(meta.migrations, before + 1);
}

TEST(MetaClass, FromDataAliasesAndKeptFields)
{
    SampleOptions options;
    KeyValuePairs fields;
    fields.append("oldCount", TypedValue(6));
    // Text that is not a number leaves ratio at 0.5 and does not stop the other fields from being
    // applied.
    fields.append("ratio", TypedValue(QByteArray("no number")));
    options.metaClass()->fromData(&options, fields);
    EXPECT_EQ(options.count(), 6);
    EXPECT_EQ(options.ratio(), 0.5);

    // Both names are now present, oldCount with 6 and count with 2.
    fields.append("count", TypedValue(2));
    options.metaClass()->fromData(&options, fields);
    EXPECT_EQ(options.count(), 2); // the real name wins over the alias
}

TEST(MetaClass, NestedOptionFields)
{
    const MetaTypeOptions& inner = SampleOptionsMeta::instance().inner;
    QVariant out;
    // An invalid value stands for an empty handle and counts as success; a value of the wrong
    // type, such as 3, is a failure.
    ASSERT_TRUE(inner.fromData(TypedValue(), &out));
    EXPECT_TRUE(out.value<VOptionsValue>().isNull());
    EXPECT_EQ(inner.toData(out).type, TypeInvalid);
    EXPECT_FALSE(inner.fromData(TypedValue(3), &out));

    KeyValuePairs innerFields;
    innerFields.append("depth", TypedValue(9));
    ASSERT_TRUE(inner.fromData(TypedValue(formWithFields("InnerOptions", innerFields)), &out));
    // The temporary handle is gone after this line. The object lives on because out still holds
    // it, so it must be checked before out is overwritten below.
    const auto* object = static_cast<const InnerOptions*>(out.value<VOptionsValue>().constData());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->depth(), 9);

    MetaTypeOptionsList list("list", "List", "", &InnerOptionsMeta::instance());
    EXPECT_EQ(list.kind(), 4);
    // Unlike a single nested field, a list does not accept an invalid value as empty.
    EXPECT_FALSE(list.fromData(TypedValue(), &out));
    // The empty handle keeps its place, so two handles go in and two come back in the same order.
    QVector<VOptionsValue> handles{VOptionsValue(new InnerOptions), VOptionsValue()};
    const TypedValue data = list.toData(QVariant::fromValue(handles));
    ASSERT_EQ(data.type, TypeKeyValuePairsArray);
    ASSERT_TRUE(list.fromData(data, &out));
    const QVector<VOptionsValue> back = out.value<QVector<VOptionsValue>>();
    ASSERT_EQ(back.size(), 2);
    EXPECT_FALSE(back.at(0).isNull());
    EXPECT_TRUE(back.at(1).isNull()); // an empty form names no class
}

} // namespace
