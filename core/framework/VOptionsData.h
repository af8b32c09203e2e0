#pragma once

#include <QAtomicInt>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

class VMetaClassBase;
class VOptionsData;

// A QObject that resets its properties to their declared defaults and copies
// property values from another object of a related class.
class VMetaBase : public QObject
{
    Q_OBJECT
public:
    explicit VMetaBase(QObject* parent = nullptr);
    // Same parent as other, then other's properties.
    VMetaBase(const VMetaBase& other);
    VMetaBase& operator=(const VMetaBase& other);

    // Every property with a reset function goes back to its default.
    virtual void resetAll();
    virtual void reset(const char* name);
    // Copies the properties of the nearest class the two objects share below
    // the framework bases; nothing when they share none.
    virtual void copyFrom(const QObject* other);
};

// Ties an object to its meta class.
class VClassBase : public VMetaBase
{
    Q_OBJECT
public:
    explicit VClassBase(QObject* parent = nullptr);
    VClassBase(const VClassBase& other) = default;

    virtual VMetaClassBase* metaClass() const = 0;
    // The first scalar field whose value breaks its constraint fails; *error
    // (when given) becomes that field's constraint sentence.
    virtual bool validate(QString* error);
    // A new object (no parent, caller owns it) holding this one's properties.
    virtual VOptionsData* clone();
};

// Base of every option set: its Qt properties are the options. Handles
// (VOptionsValue) share it through an intrusive atomic count.
class VOptionsData : public VClassBase
{
    Q_OBJECT
public:
    explicit VOptionsData(QObject* parent = nullptr);
    // Properties only: count 0, ids -1.
    VOptionsData(const VOptionsData& other);

    void setDbIds(int dbId, int dbGroupId);
    // The properties and both ids.
    void copyAll(const VOptionsData& other);

    int referenceCount() const { return refCount.loadAcquire(); }

    int dbId = -1;
    int dbGroupId = -1;

private:
    friend class VOptionsValue;
    QAtomicInt refCount;
};

// Copy-on-write handle on a VOptionsData: copies share the object, a change
// through a shared handle first makes the handle's own copy.
class VOptionsValue
{
public:
    VOptionsValue() = default;
    VOptionsValue(VOptionsData* data);
    VOptionsValue(const VOptionsValue& other);
    VOptionsValue& operator=(const VOptionsValue& other);
    virtual ~VOptionsValue();

    bool isNull() const { return d == nullptr; }
    const VOptionsData* constData() const { return d; }
    // For changing: detaches first when the object is shared; null for an
    // empty handle. A copy made here has no QObject parent: the handles own it.
    VOptionsData* data();
    VOptionsData* detach() { return data(); }

    bool operator==(const VOptionsValue& other) const { return d == other.d; }
    bool operator!=(const VOptionsValue& other) const { return d != other.d; }

private:
    void release();

    VOptionsData* d = nullptr;
};

// A handle typed by its data class.
template <class T>
class VTypedOptionsValue : public VOptionsValue
{
public:
    VTypedOptionsValue() = default;
    VTypedOptionsValue(T* data) : VOptionsValue(data) {}
    const T* constData() const { return static_cast<const T*>(VOptionsValue::constData()); }
    T* data() { return static_cast<T*>(VOptionsValue::data()); }
    T* detach() { return data(); }
};

Q_DECLARE_METATYPE(VOptionsValue)

// Qt type ids of the option values and list property types; registered on
// the first call, which every option object's construction makes.
struct OptionMetaTypeIds
{
    int optionsValue;
    int optionsValueVector;
    int intVector;
    int charVector;
    int doubleVector;
    int stringVector;
    int boolVector;
    int floatVector;
};
const OptionMetaTypeIds& optionMetaTypeIds();
void registerContainerMetaTypes();
