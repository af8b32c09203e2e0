/*
 * Changes one wrapped option set by property name, and hashes or compares whole sets through Qt's
 * property system. A field change reads the old value, stops when nothing would differ, announces
 * the change, writes through the handle and runs the update hook before the closing signals. The
 * object's own Qt properties take a similar path through a separate pair of methods. Hashing and
 * equality walk the meta-object's properties and call themselves for nested handles, so a set
 * counts as a tree of values and not as a pointer.
 */
#include "core/framework/VOptionsState.h"

#include <QMetaProperty>
#include <QtGlobal>

#include <cstring>

VOptionsState::VOptionsState(const VOptionsValue& options, QObject* parent)
    : QObject(parent), handle(options)
{
}

VOptionsState::~VOptionsState() = default;

// The first signal and hook still see the old set through options(), the later two the new one.
// There is no equality test, so passing the set already held is announced as a replacement too.
void VOptionsState::setOptions(const VOptionsValue& options)
{
    emit optionsAboutToBeChanged();
    optionsAboutToBeReplaced();
    handle = options;
    optionsReplaced();
    emit optionsChanged();
}

QVariant VOptionsState::value(const char* name)
{
    const VOptionsData* object = handle.constData();
    return object ? object->property(name) : QVariant();
}

bool VOptionsState::setValue(const char* name, const QVariant& value, bool notify)
{
    // Reading through constData first means that a call which changes nothing does not trigger the
    // copy of a shared set.
    const VOptionsData* shared = handle.constData();
    if (!shared)
        return false;
    const QVariant old = shared->property(name);
    if (!old.isValid() || old == value)
        return false;
    if (notify) {
        emit valueAboutToBeChanged(name);
        emit aboutToBeChanged();
    }
    // data() may put a private copy in place of a shared set, so the pointer in shared must not be
    // used from here on.
    handle.data()->setProperty(name, value);
    // The hook runs even when notify is false, so a subclass also learns of silent changes.
    updateValue(name, value);
    if (notify) {
        emit valueChanged(name);
        emit changed();
    }
    return true;
}

QVariant VOptionsState::propertyValue(const char* name)
{
    return property(name);
}

// Works on this object's own properties, not on the wrapped set. An unknown name reads as invalid,
// so a valid value for it passes the test and setProperty stores it as a dynamic property, whereas
// setValue refuses unknown names.
bool VOptionsState::setPropertyValue(const char* name, const QVariant& value, bool notify)
{
    if (property(name) == value)
        return false;
    if (notify)
        emit propertyValueAboutToBeChanged(name);
    setProperty(name, value);
    updatePropertyValue(name, value);
    if (notify)
        emit propertyValueChanged(name);
    return true;
}

void VOptionsState::updateValue(const char*, QVariant) {}

void VOptionsState::updatePropertyValue(const char*, QVariant) {}

// ---- Hash and equality

namespace {

uint fold(quint64 bits)
{
    // The shift by 31 lays the high half over the low half one bit to the left before the cut to
    // 32 bits: 1 folds to 1, and 2^32 folds to 2.
    return uint(bits ^ (bits >> 31));
}

uint foldDouble(double x)
{
    quint64 bits;
    // Copies the bit pattern instead of converting the number, so fractions count: 1.0 is
    // 0x3FF0000000000000 and folds to 0x7FE00000.
    std::memcpy(&bits, &x, sizeof bits);
    return fold(bits);
}

template <class T, class Equal>
bool vectorsEqual(const QVector<T>& a, const QVector<T>& b, Equal equal)
{
    // Implicitly shared vectors point at the same buffer, so this settles unmodified copies
    // without looking at the elements.
    if (a.constData() == b.constData() && a.size() == b.size())
        return true; // shared storage
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!equal(a.at(i), b.at(i)))
            return false;
    return true;
}

bool handlesEqual(const VOptionsValue& a, const VOptionsValue& b)
{
    // Two empty handles are equal, an empty and a filled one are not; past this test both pointers
    // can be compared by content.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return optionsEqual(a.constData(), b.constData());
}

} // namespace

// Values are combined by XOR, so order does not count and equal pairs cancel out: the vectors 1,2
// and 2,1 both add 3, and 5,5 adds 0. A matching hash therefore still needs optionsEqual to
// confirm it. Null gives 0, and a property of a type not listed here adds nothing.
uint optionsHash(const QObject* object)
{
    uint h = 0;
    if (!object)
        return h;
    const OptionMetaTypeIds& ids = optionMetaTypeIds();
    const QMetaObject* meta = object->metaObject();
    // Counting from 0 takes in inherited properties, QObject's objectName among them.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = property.read(object);
        const int type = property.userType();
        if (type == QMetaType::Bool || type == QMetaType::Int) {
            h ^= uint(value.toInt());
        } else if (type == QMetaType::LongLong) {
            h ^= fold(quint64(value.toLongLong()));
        } else if (type == QMetaType::Double) {
            h ^= foldDouble(value.toDouble());
        } else if (type == QMetaType::QString) {
            h ^= qHash(value.toString(), 0);
        } else if (type == ids.boolVector) {
            for (bool b : value.value<QVector<bool>>())
                h ^= uint(b ? 1 : 0);
        } else if (type == ids.intVector) {
            for (int n : value.value<QVector<int>>())
                h ^= uint(n);
        } else if (type == ids.doubleVector) {
            for (double x : value.value<QVector<double>>())
                h ^= foldDouble(x);
        } else if (type == ids.stringVector) {
            for (const QString& s : value.value<QVector<QString>>())
                h ^= qHash(s, 0);
        } else if (type == ids.optionsValue) {
            const VOptionsValue handle = value.value<VOptionsValue>();
            if (!handle.isNull())
                h ^= optionsHash(handle.constData());
        } else if (type == ids.optionsValueVector) {
            const QVector<VOptionsValue> handles = value.value<QVector<VOptionsValue>>();
            // The size keeps empty handles visible: two of them add 2, while an empty vector adds
            // 0.
            h ^= uint(handles.size());
            for (const VOptionsValue& handle : handles)
                if (!handle.isNull())
                    h ^= optionsHash(handle.constData());
        }
    }
    return h;
}

bool optionsEqual(const QObject* a, const QObject* b)
{
    if (!a || !b)
        return a == b;
    const QMetaObject* meta = a->metaObject();
    // Meta-objects are compared by address, so a class and its subclass are unequal even when
    // their shared properties match. It also makes the property indexes below valid for both
    // objects.
    if (meta != b->metaObject())
        return false;
    const OptionMetaTypeIds& ids = optionMetaTypeIds();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant va = property.read(a);
        const QVariant vb = property.read(b);
        const int type = property.userType();
        bool equal;
        // Ids below User are Qt's built-in types, which QVariant compares by value. The handle
        // types further down need their own branches so that nested sets are compared by content.
        if (type < QMetaType::User) {
            equal = va == vb;
        } else if (type == ids.boolVector) {
            equal = vectorsEqual(va.value<QVector<bool>>(), vb.value<QVector<bool>>(),
                                 [](bool x, bool y) { return x == y; });
        } else if (type == ids.intVector) {
            equal = vectorsEqual(va.value<QVector<int>>(), vb.value<QVector<int>>(),
                                 [](int x, int y) { return x == y; });
        } else if (type == ids.stringVector) {
            equal = vectorsEqual(va.value<QVector<QString>>(), vb.value<QVector<QString>>(),
                                 [](const QString& x, const QString& y) { return x == y; });
        } else if (type == ids.doubleVector) {
            equal = vectorsEqual(va.value<QVector<double>>(), vb.value<QVector<double>>(),
                                 [](double x, double y) { return x == y; });
        } else if (type == ids.optionsValue) {
            equal = handlesEqual(va.value<VOptionsValue>(), vb.value<VOptionsValue>());
        } else if (type == ids.optionsValueVector) {
            equal = vectorsEqual(va.value<QVector<VOptionsValue>>(), vb.value<QVector<VOptionsValue>>(),
                                 handlesEqual);
        } else {
            equal = va == vb;
        }
        if (!equal)
            return false;
    }
    return true;
}
