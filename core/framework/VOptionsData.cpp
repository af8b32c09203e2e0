/*
 * Copies, resets and shares option objects through Qt's property system. Copying finds the nearest
 * class two objects have in common and transfers the properties known to that class, which lets
 * related but different types exchange values. VOptionsValue counts its references inside the
 * object, deletes it with the last handle, and clones a shared object in data() before handing it
 * out for change. The container types used as property values are registered with Qt once, at
 * start-up or on first use.
 */
#include "core/framework/VOptionsData.h"

#include "core/framework/VMetaClass.h"

#include <QMetaProperty>
#include <QSet>

namespace {

// Ends the upward search, so objects that share nothing but the framework bases have no common
// class.
bool isStopClass(const QMetaObject* meta)
{
    if (meta == &VMetaBase::staticMetaObject)
        return true;
    const char* name = meta->className();
    return qstrcmp(name, "VClassBase") == 0 || qstrcmp(name, "VOptionsData") == 0;
}

// The nearest class of both objects below the framework bases, or null.
const QMetaObject* commonPropertyClass(const QMetaObject* destination, const QMetaObject* source)
{
    // Equal classes skip the search, so this holds for a framework base as well.
    if (destination == source)
        return destination;
    QSet<const QMetaObject*> chain;
    for (const QMetaObject* m = destination; m && !isStopClass(m); m = m->superClass())
        chain.insert(m);
    // Climbing from the source, the first class also in the chain is the nearest. Two siblings
    // derived from A meet at A; a source derived from the destination's class meets at that class.
    for (const QMetaObject* m = source; m; m = m->superClass()) {
        if (isStopClass(m))
            return nullptr;
        if (chain.contains(m))
            return m;
    }
    return nullptr;
}

void copyProperties(QObject* destination, const QObject* source)
{
    const QMetaObject* common = commonPropertyClass(destination->metaObject(), source->metaObject());
    if (!common)
        return;
    // The count includes inherited properties, so objectName is copied too.
    for (int i = 0; i < common->propertyCount(); ++i) {
        const QMetaProperty property = common->property(i);
        property.write(destination, property.read(source));
    }
}

} // namespace

// ---- VMetaBase

VMetaBase::VMetaBase(QObject* parent) : QObject(parent) {}

VMetaBase::VMetaBase(const VMetaBase& other) : QObject(other.parent())
{
    copyProperties(this, &other);
}

VMetaBase& VMetaBase::operator=(const VMetaBase& other)
{
    copyFrom(&other);
    return *this;
}

// Affects properties declared with a RESET function; Qt leaves the others as they are.
void VMetaBase::resetAll()
{
    const QMetaObject* meta = metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        meta->property(i).reset(this);
}

void VMetaBase::reset(const char* name)
{
    const QMetaObject* meta = metaObject();
    const int index = meta->indexOfProperty(name);
    // An unknown name has index -1 and is ignored.
    if (index >= 0)
        meta->property(index).reset(this);
}

void VMetaBase::copyFrom(const QObject* other)
{
    if (other)
        copyProperties(this, other);
}

// ---- VClassBase

VClassBase::VClassBase(QObject* parent) : VMetaBase(parent) {}

bool VClassBase::validate(QString* error)
{
    return metaClass()->validate(this, error);
}

// Copies properties but not the database ids, which are no part of copyFrom(). The result has no
// handle on it yet, and is null when the class cannot create an object.
VOptionsData* VClassBase::clone()
{
    VOptionsData* copy = metaClass()->create();
    if (copy)
        copy->copyFrom(this);
    return copy;
}

// ---- VOptionsData

VOptionsData::VOptionsData(QObject* parent) : VClassBase(parent)
{
    optionMetaTypeIds();
}

// The count tells how many handles hold this very object, so a copy starts at 0.
VOptionsData::VOptionsData(const VOptionsData& other) : VClassBase(other), refCount(0) {}

void VOptionsData::setDbIds(int newDbId, int newDbGroupId)
{
    dbId = newDbId;
    dbGroupId = newDbGroupId;
}

// Unlike copyFrom(), also takes over the database ids.
void VOptionsData::copyAll(const VOptionsData& other)
{
    copyFrom(&other);
    dbId = other.dbId;
    dbGroupId = other.dbGroupId;
}

// ---- VOptionsValue

VOptionsValue::VOptionsValue(VOptionsData* data) : d(data)
{
    // Wrapping a fresh object raises its count from 0 to 1, which makes the handle its owner.
    if (d)
        d->refCount.ref();
}

VOptionsValue::VOptionsValue(const VOptionsValue& other) : d(other.d)
{
    if (d)
        d->refCount.ref();
}

VOptionsValue& VOptionsValue::operator=(const VOptionsValue& other)
{
    if (other.d != d) {
        // The new object is counted before the old one is let go, because deleting the old one may
        // destroy the other handle when that is nested inside it.
        if (other.d)
            other.d->refCount.ref();
        VOptionsData* old = d;
        d = other.d;
        if (old && !old->refCount.deref())
            delete old;
    }
    return *this;
}

VOptionsValue::~VOptionsValue()
{
    release();
}

void VOptionsValue::release()
{
    // deref() returns false when the count reaches 0, so the last handle deletes.
    if (d && !d->refCount.deref())
        delete d;
    d = nullptr;
}

// With a count of 2, the clone starts at 1 for this handle and the old object drops to 1 for the
// other. A sole owner gets its object without a copy.
VOptionsData* VOptionsValue::data()
{
    if (!d || d->refCount.loadAcquire() <= 1)
        return d;
    VOptionsData* copy = d->clone();
    if (!copy)
        return d;
    // A parent would delete the copy as well, besides the handles that count it.
    copy->setParent(nullptr);
    copy->refCount.ref();
    d->refCount.deref(); // another handle still holds it
    d = copy;
    return d;
}

// ---- Meta type registration

const OptionMetaTypeIds& optionMetaTypeIds()
{
    // The initialiser of a local static runs once, even with several threads calling, so later
    // calls just return the ids.
    static const OptionMetaTypeIds ids = [] {
        OptionMetaTypeIds result;
        result.optionsValue = qRegisterMetaType<VOptionsValue>("VOptionsValue");
        result.optionsValueVector = qRegisterMetaType<QVector<VOptionsValue>>("QVector<VOptionsValue>");
        result.intVector = qRegisterMetaType<QVector<int>>("QVector<int>");
        result.charVector = qRegisterMetaType<QVector<char>>("QVector<char>");
        result.doubleVector = qRegisterMetaType<QVector<double>>("QVector<double>");
        result.stringVector = qRegisterMetaType<QVector<QString>>("QVector<QString>");
        result.boolVector = qRegisterMetaType<QVector<bool>>("QVector<bool>");
        result.floatVector = qRegisterMetaType<QVector<float>>("QVector<float>");
        // QVariant equality of handles: the same shared object.
        QMetaType::registerEqualsComparator<VOptionsValue>();
        // Vectors compare element by element, so two lists are equal when they hold the same
        // objects in the same order.
        QMetaType::registerEqualsComparator<QVector<VOptionsValue>>();
        return result;
    }();
    return ids;
}

void registerContainerMetaTypes()
{
    optionMetaTypeIds();
}

// Registered during static initialisation as well, for code that builds
// QVariants of these types before any option object exists.
static const int registeredAtStartUp = (registerContainerMetaTypes(), 0);
