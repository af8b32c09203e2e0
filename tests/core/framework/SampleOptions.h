/*
 * Defines each option set as a pair: a data class with Qt properties and a singleton meta class
 * that describes its fields. An object leads to its description through metaClass, and the
 * description makes new objects through create. Scalar defaults are mostly kept in the field
 * descriptors, and the reset methods read them from there, so a constructor that calls resetAll
 * depends on the meta singleton. Because the two classes of a pair refer to each other, some
 * members are defined inline after both are complete.
 */
#pragma once

#include "core/framework/MetaTypeEnum.h"
#include "core/framework/MetaTypeList.h"
#include "core/framework/MetaTypeScalar.h"
#include "core/framework/VMetaClass.h"

// Small option sets for the framework tests: a nested set, a set with one
// field of every kind, a subclass of it, a set without fields and a set of a
// newer layout version.

class InnerOptions : public VOptionsData
{
    Q_OBJECT
    Q_PROPERTY(int depth READ depth WRITE setDepth RESET resetDepth)
    Q_PROPERTY(QString tag READ tag WRITE setTag RESET resetTag)
public:
    InnerOptions() { resetAll(); }
    VMetaClassBase* metaClass() const override;

    int depth() const { return m_depth; }
    // Stores the value unchecked; the lower limit of 0 is kept in the meta class's descriptor and
    // not enforced here.
    void setDepth(int v) { m_depth = v; }
    void resetDepth();
    QString tag() const { return m_tag; }
    void setTag(const QString& v) { m_tag = v; }
    void resetTag();

private:
    // Differs from the descriptor's default of 1, so an object reading 0 has not been reset.
    int m_depth = 0;
    QString m_tag;
};

class InnerOptionsMeta : public VMetaOptionsBase
{
public:
    // The static is built at the first call, and since C++11 that is thread-safe. Callers may keep
    // the reference or its address until static objects are destroyed at exit.
    static InnerOptionsMeta& instance()
    {
        static InnerOptionsMeta meta;
        return meta;
    }
    const char* className() const override { return "InnerOptions"; }
    int classVersion() const override { return 1; }
    const char* description() const override { return "Inner"; }
    // Each call makes a new object and keeps no pointer to it, so the caller has to take
    // ownership.
    VOptionsData* create() const override { return new InnerOptions; }

    // The last argument is the default, which InnerOptions::resetDepth reads back.
    MetaTypeInt depth{"depth", "Depth", "", 1};
    MetaTypeString tag{"tag", "Tag", "", ""};

private:
    InnerOptionsMeta()
    {
        depth.greaterOrEqual = 0;
        // Passes the address of a member, so the descriptors must live as long as the meta object,
        // and a copy of that object would have fields registered at the wrong addresses.
        addField(&depth);
        addField(&tag);
    }
};

// Defined here because the body needs the complete InnerOptionsMeta; the same goes for the resets
// below.
inline VMetaClassBase* InnerOptions::metaClass() const { return &InnerOptionsMeta::instance(); }
inline void InnerOptions::resetDepth() { m_depth = InnerOptionsMeta::instance().depth.defaultValue; }
inline void InnerOptions::resetTag() { m_tag = InnerOptionsMeta::instance().tag.defaultValue; }

class SampleOptions : public VOptionsData
{
    Q_OBJECT
    Q_PROPERTY(bool flag READ flag WRITE setFlag RESET resetFlag)
    Q_PROPERTY(int count READ count WRITE setCount RESET resetCount)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio RESET resetRatio)
    Q_PROPERTY(int mode READ mode WRITE setMode RESET resetMode)
    Q_PROPERTY(QString label READ label WRITE setLabel RESET resetLabel)
    Q_PROPERTY(QVector<QString> names READ names WRITE setNames RESET resetNames)
    Q_PROPERTY(QVector<int> numbers READ numbers WRITE setNumbers RESET resetNumbers)
    Q_PROPERTY(QVector<double> weights READ weights WRITE setWeights RESET resetWeights)
    Q_PROPERTY(VOptionsValue inner READ inner WRITE setInner RESET resetInner)
public:
    SampleOptions() { resetAll(); }
    VMetaClassBase* metaClass() const override;

    bool flag() const { return m_flag; }
    void setFlag(bool v) { m_flag = v; }
    void resetFlag();
    int count() const { return m_count; }
    void setCount(int v) { m_count = v; }
    void resetCount();
    double ratio() const { return m_ratio; }
    void setRatio(double v) { m_ratio = v; }
    void resetRatio();
    int mode() const { return m_mode; }
    void setMode(int v) { m_mode = v; }
    void resetMode();
    QString label() const { return m_label; }
    void setLabel(const QString& v) { m_label = v; }
    void resetLabel();
    QVector<QString> names() const { return m_names; }
    void setNames(const QVector<QString>& v) { m_names = v; }
    // The list descriptors are given no default, so a reset simply empties the list.
    void resetNames() { m_names.clear(); }
    QVector<int> numbers() const { return m_numbers; }
    void setNumbers(const QVector<int>& v) { m_numbers = v; }
    void resetNumbers() { m_numbers.clear(); }
    QVector<double> weights() const { return m_weights; }
    void setWeights(const QVector<double>& v) { m_weights = v; }
    void resetWeights() { m_weights.clear(); }
    VOptionsValue inner() const { return m_inner; }
    // An empty handle is accepted too, so code reading inner cannot count on a set being there.
    void setInner(const VOptionsValue& v) { m_inner = v; }
    // Makes a new nested set each time, so two objects that were reset do not share one, though
    // their contents are equal.
    void resetInner() { m_inner = VOptionsValue(new InnerOptions); }

protected:
    // Leaves out resetAll, so that a subclass can call it from its own constructor. Virtual calls
    // made during this constructor would stop at SampleOptions and miss the subclass's metaClass.
    // The bool only selects the overload; its value is unused.
    explicit SampleOptions(bool) {}

private:
    bool m_flag = false;
    int m_count = 0;
    double m_ratio = 0;
    int m_mode = 0;
    QString m_label;
    QVector<QString> m_names;
    QVector<int> m_numbers;
    QVector<double> m_weights;
    VOptionsValue m_inner;
};

class SampleOptionsMeta : public VMetaOptionsBase
{
public:
    static SampleOptionsMeta& instance()
    {
        static SampleOptionsMeta meta;
        return meta;
    }
    const char* className() const override { return "SampleOptions"; }
    int classVersion() const override { return 1; }
    const char* description() const override { return "Sample"; }
    VOptionsData* create() const override { return new SampleOptions; }

    MetaTypeBool flag{"flag", "Flag", "", true};
    MetaTypeInt count{"count", "Count", "", 3};
    MetaTypeDouble ratio{"ratio", "Ratio", "", 0.5};
    // The three lists run in parallel: value 0 goes with ModeOff and Off, value 1 with ModeOn and
    // On. The 0 before them is the default.
    MetaTypeEnum mode{"mode", "Mode", "", 0, {0, 1}, {"ModeOff", "ModeOn"}, {"Off", "On"}};
    MetaTypeString label{"label", "Label", "", "x"};
    MetaTypeStringList names{"names", "Names", ""};
    MetaTypeIntList numbers{"numbers", "Numbers", ""};
    MetaTypeDoubleList weights{"weights", "Weights", ""};
    // Asking for the nested meta object here completes its construction before this one's. Statics
    // are destroyed in reverse order, so the pointer stays valid for this object's whole life.
    MetaTypeOptions inner{"inner", "Inner", "", &InnerOptionsMeta::instance()};

protected:
    // Protected rather than private, so that DerivedOptionsMeta can build on it and inherit the
    // nine fields.
    SampleOptionsMeta()
    {
        // The limits belong to the descriptor: count runs from 0 to 8 with default 3.
        // SampleOptions::setCount does not check them.
        count.greaterOrEqual = 0;
        count.lessOrEqual = 8;
        ratio.greaterOrEqual = 0;
        addField(&flag);
        // The only field here registered with a further name, oldCount.
        addField(&count, {"oldCount"});
        addField(&ratio);
        addField(&mode);
        addField(&label);
        addField(&names);
        addField(&numbers);
        addField(&weights);
        addField(&inner);
    }
};

inline VMetaClassBase* SampleOptions::metaClass() const { return &SampleOptionsMeta::instance(); }
inline void SampleOptions::resetFlag() { m_flag = SampleOptionsMeta::instance().flag.defaultValue; }
inline void SampleOptions::resetCount() { m_count = SampleOptionsMeta::instance().count.defaultValue; }
inline void SampleOptions::resetRatio() { m_ratio = SampleOptionsMeta::instance().ratio.defaultValue; }
inline void SampleOptions::resetMode() { m_mode = SampleOptionsMeta::instance().mode.defaultValue; }
inline void SampleOptions::resetLabel() { m_label = SampleOptionsMeta::instance().label.defaultValue; }

class DerivedOptions : public SampleOptions
{
    Q_OBJECT
    Q_PROPERTY(int extra READ extra WRITE setExtra RESET resetExtra)
public:
    // Picks the base constructor that does not reset, then resets once from here, where metaClass
    // already resolves to DerivedOptions.
    DerivedOptions() : SampleOptions(true) { resetAll(); }
    VMetaClassBase* metaClass() const override;

    int extra() const { return m_extra; }
    void setExtra(int v) { m_extra = v; }
    // The default is written twice, here and in the extra descriptor of DerivedOptionsMeta. Both
    // must change together.
    void resetExtra() { m_extra = 11; }

private:
    int m_extra = 0;
};

// Inherits the version 1 and the description "Sample", and overrides only the name and the
// factory.
class DerivedOptionsMeta : public SampleOptionsMeta
{
public:
    // Hides the base's instance and returns a separate object with its own descriptors. The
    // inherited resets, such as resetCount, still read those of SampleOptionsMeta, so a default
    // changed on this object would not reach them.
    static DerivedOptionsMeta& instance()
    {
        static DerivedOptionsMeta meta;
        return meta;
    }
    const char* className() const override { return "DerivedOptions"; }
    VOptionsData* create() const override { return new DerivedOptions; }

    MetaTypeInt extra{"extra", "Extra", "", 11};

private:
    // The base constructor has already run, so extra is registered after the nine inherited
    // fields.
    DerivedOptionsMeta() { addField(&extra); }
};

inline VMetaClassBase* DerivedOptions::metaClass() const { return &DerivedOptionsMeta::instance(); }

// Needs no constructor, as there is no field to reset.
class EmptyOptions : public VOptionsData
{
    Q_OBJECT
public:
    VMetaClassBase* metaClass() const override;
};

class EmptyOptionsMeta : public VMetaOptionsBase
{
public:
    static EmptyOptionsMeta& instance()
    {
        static EmptyOptionsMeta meta;
        return meta;
    }
    const char* className() const override { return "EmptyOptions"; }
    int classVersion() const override { return 1; }
    const char* description() const override { return "Empty"; }
    VOptionsData* create() const override { return new EmptyOptions; }
};

inline VMetaClassBase* EmptyOptions::metaClass() const { return &EmptyOptionsMeta::instance(); }

// Layout version 3 of InnerOptions' fields, with a migration step.
class VersionedOptionsMeta : public VMetaOptionsBase
{
public:
    static VersionedOptionsMeta& instance()
    {
        static VersionedOptionsMeta meta;
        return meta;
    }
    const char* className() const override { return "VersionedOptions"; }
    int classVersion() const override { return 3; }
    const char* description() const override { return "Versioned"; }
    VOptionsData* create() const override;

    // Both descriptors repeat the names and defaults of InnerOptionsMeta, because VersionedOptions
    // inherits its properties and resets from InnerOptions.
    MetaTypeInt depth{"depth", "Depth", "", 1};
    MetaTypeString tag{"tag", "Tag", "", ""};
    // Lives in the singleton and is not set back here, so it adds up over all tests in a process.
    // Compare it with its value before the step.
    int migrations = 0;

private:
    VersionedOptionsMeta()
    {
        addField(&depth);
        addField(&tag);
        // The cast down is valid because the function is installed on this class's own object.
        // Each run raises the counter, appends a tag of "migrated" without looking at the stored
        // pairs, and reports success.
        migrate = [](VMetaClassBase* meta, const KeyValuePairs&, KeyValuePairs* fields) {
            ++static_cast<VersionedOptionsMeta*>(meta)->migrations;
            fields->append("tag", TypedValue(QByteArray("migrated")));
            return true;
        };
    }
};

// Adds no data. The InnerOptions constructor fills in depth 1 and an empty tag, so a new object
// differs from an InnerOptions only in its class.
class VersionedOptions : public InnerOptions
{
    Q_OBJECT
public:
    VMetaClassBase* metaClass() const override { return &VersionedOptionsMeta::instance(); }
};

// Has to wait until VersionedOptions is complete, whereas metaClass could be written in place
// because its meta class comes first.
inline VOptionsData* VersionedOptionsMeta::create() const { return new VersionedOptions; }

// Derives from the framework's QObject base but is no option set.
class PlainMetaObject : public VMetaBase
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount)
public:
    // Shares its property name with SampleOptions, so finding a count property does not prove that
    // an object is an option set.
    int count() const { return m_count; }
    void setCount(int v) { m_count = v; }

private:
    int m_count = 42;
};
