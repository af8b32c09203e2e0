// Reads arbitrary bytes as an options document into the runner's three
// option sets and a few sets with nested and aliased fields, then writes and
// rereads the result.
#include "core/framework/MetaTypeEnum.h"
#include "core/framework/MetaTypeList.h"
#include "core/framework/MetaTypeScalar.h"
#include "core/framework/VMetaClass.h"
#include "core/framework/VOptionsDocument.h"
#include "vudi/VudiCompOptions.h"
#include "vudi/VudiDataOptions.h"
#include "vudi/VudiPhenoOptions.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// Builds two option classes, one nested in the other, and uses them with the three runner sets to
// take input bytes through a read, a write, a second read and a second write. Each class pairs a
// data object, which holds values behind Qt properties, with a single shared meta object that
// lists fields under the same names and is reached through metaClass(). The input may be refused,
// but once the first write succeeds the later steps must succeed too, and both written files must
// be identical; anything else aborts.
class FuzzInner : public VOptionsData
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel RESET resetLevel)
    Q_PROPERTY(QVector<QString> tags READ tags WRITE setTags RESET resetTags)
public:
    FuzzInner() { resetAll(); }
    VMetaClassBase* metaClass() const override;
    int level() const { return m_level; }
    void setLevel(int v) { m_level = v; }
    // The same 2 is the default of the level field in FuzzInnerMeta, so change both together. It
    // differs from the member initializer, 0, which holds only until a reset or a set.
    void resetLevel() { m_level = 2; }
    QVector<QString> tags() const { return m_tags; }
    void setTags(const QVector<QString>& v) { m_tags = v; }
    void resetTags() { m_tags.clear(); }

private:
    int m_level = 0;
    QVector<QString> m_tags;
};

class FuzzInnerMeta : public VMetaOptionsBase
{
public:
    static FuzzInnerMeta& instance()
    {
        static FuzzInnerMeta meta;
        return meta;
    }
    const char* className() const override { return "FuzzInner"; }
    int classVersion() const override { return 1; }
    const char* description() const override { return "Fuzz inner"; }
    VOptionsData* create() const override { return new FuzzInner; }

    MetaTypeInt level{"level", "Level", "", 2};
    MetaTypeStringList tags{"tags", "Tags", ""};

private:
    // The fields are members with initializers, so they are built before this body runs and their
    // addresses last as long as the one static instance. The level range 0 to 8 holds the default
    // 2; setLevel itself stores any int unchecked.
    FuzzInnerMeta()
    {
        level.greaterOrEqual = 0;
        level.lessOrEqual = 8;
        addField(&level, {"oldLevel"});
        addField(&tags);
    }
};

// Defined out here because it needs the complete FuzzInnerMeta, whose create() in turn needs the
// complete FuzzInner.
VMetaClassBase* FuzzInner::metaClass() const { return &FuzzInnerMeta::instance(); }

class FuzzOptions : public VOptionsData
{
    Q_OBJECT
    Q_PROPERTY(bool flag READ flag WRITE setFlag RESET resetFlag)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio RESET resetRatio)
    Q_PROPERTY(int mode READ mode WRITE setMode RESET resetMode)
    Q_PROPERTY(QString text READ text WRITE setText RESET resetText)
    Q_PROPERTY(QVector<int> numbers READ numbers WRITE setNumbers RESET resetNumbers)
    Q_PROPERTY(QVector<double> weights READ weights WRITE setWeights RESET resetWeights)
    Q_PROPERTY(VOptionsValue inner READ inner WRITE setInner RESET resetInner)
public:
    FuzzOptions() { resetAll(); }
    VMetaClassBase* metaClass() const override;
    bool flag() const { return m_flag; }
    void setFlag(bool v) { m_flag = v; }
    void resetFlag() { m_flag = true; }
    double ratio() const { return m_ratio; }
    void setRatio(double v) { m_ratio = v; }
    void resetRatio() { m_ratio = 0.5; }
    int mode() const { return m_mode; }
    void setMode(int v) { m_mode = v; }
    void resetMode() { m_mode = 0; }
    QString text() const { return m_text; }
    void setText(const QString& v) { m_text = v; }
    void resetText() { m_text.clear(); }
    QVector<int> numbers() const { return m_numbers; }
    void setNumbers(const QVector<int>& v) { m_numbers = v; }
    void resetNumbers() { m_numbers.clear(); }
    QVector<double> weights() const { return m_weights; }
    void setWeights(const QVector<double>& v) { m_weights = v; }
    void resetWeights() { m_weights.clear(); }
    VOptionsValue inner() const { return m_inner; }
    void setInner(const VOptionsValue& v) { m_inner = v; }
    // Makes a new FuzzInner at each reset, so two FuzzOptions do not start out with one inner
    // object between them.
    void resetInner() { m_inner = VOptionsValue(new FuzzInner); }

private:
    bool m_flag = false;
    double m_ratio = 0;
    int m_mode = 0;
    QString m_text;
    QVector<int> m_numbers;
    QVector<double> m_weights;
    VOptionsValue m_inner;
};

class FuzzOptionsMeta : public VMetaOptionsBase
{
public:
    static FuzzOptionsMeta& instance()
    {
        static FuzzOptionsMeta meta;
        return meta;
    }
    const char* className() const override { return "FuzzOptions"; }
    int classVersion() const override { return 1; }
    const char* description() const override { return "Fuzz"; }
    VOptionsData* create() const override { return new FuzzOptions; }

    MetaTypeBool flag{"flag", "Flag", "", true};
    MetaTypeDouble ratio{"ratio", "Ratio", "", 0.5};
    // The three lists run in parallel and a value is not its position: 5 stands third, beside "C"
    // and "c", while 2 is not in the list.
    MetaTypeEnum mode{"mode", "Mode", "", 0, {0, 1, 5}, {"A", "B", "C"}, {"a", "b", "c"}};
    MetaTypeString text{"text", "Text", "", ""};
    MetaTypeIntList numbers{"numbers", "Numbers", ""};
    MetaTypeDoubleList weights{"weights", "Weights", ""};
    // Calling instance() here finishes the inner meta object before this one, so at exit it is
    // also destroyed after it and the pointer stays valid.
    MetaTypeOptions inner{"inner", "Inner", "", &FuzzInnerMeta::instance()};

private:
    FuzzOptionsMeta()
    {
        // The bound is strict: the default 0.5 meets it, while 0, the initializer of m_ratio, does
        // not.
        ratio.greaterThan = 0;
        addField(&flag);
        addField(&ratio);
        addField(&mode);
        addField(&text);
        addField(&numbers);
        addField(&weights);
        addField(&inner);
    }
};

VMetaClassBase* FuzzOptions::metaClass() const { return &FuzzOptionsMeta::instance(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One directory serves every run in the process, so the three files are overwritten each time.
    static QTemporaryDir dir;
    const QString input = dir.filePath("input.xml");
    const QString output = dir.filePath("output.xml");
    {
        // The block ends the life of the QFile, which flushes and closes it before the document
        // opens the same path. Truncate keeps a short input from retaining the tail of a longer
        // earlier one.
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    VudiPhenoOptionsData pheno;
    VudiCompOptionsData comp;
    VudiDataOptionsData dataOptions;
    FuzzOptions first;
    FuzzOptions second;
    FuzzInner alone;
    // Declared after the option objects whose addresses it is given, so it is destroyed before
    // them.
    VOptionsDocument document;
    document.registerOptions("VudiPhenoOptions", &pheno);
    document.registerOptions("VudiCompOptions", &comp);
    document.registerOptions("VudiDataOptions", &dataOptions);
    document.registerOptions("FuzzOptions", &first, {"OldFuzzOptions"});
    // A second object of the same class under another name, so values for one must not land in the
    // other.
    document.registerOptions("Second", &second);
    document.registerOptions("Inner", &alone);
    QString error;
    // A refused read does not end the run: whatever the options hold by then is still written and
    // reread.
    if (!document.read(input, &error) && error.isEmpty())
        abort(); // a failure always says why

    // What was read must write and read back to the same text.
    if (!document.write(output, &error))
        return 0; // a value XML cannot carry is refused
    // New objects, so nothing from the first read can stand in for a value missing from
    // output.xml.
    VudiPhenoOptionsData phenoBack;
    VudiCompOptionsData compBack;
    VudiDataOptionsData dataOptionsBack;
    FuzzOptions firstBack;
    FuzzOptions secondBack;
    FuzzInner aloneBack;
    VOptionsDocument back;
    back.registerOptions("VudiPhenoOptions", &phenoBack);
    back.registerOptions("VudiCompOptions", &compBack);
    back.registerOptions("VudiDataOptions", &dataOptionsBack);
    // The old name is left out, as this document reads only what the first one wrote.
    back.registerOptions("FuzzOptions", &firstBack);
    back.registerOptions("Second", &secondBack);
    back.registerOptions("Inner", &aloneBack);
    if (!back.read(output, &error))
        abort();
    const QString again = dir.filePath("again.xml");
    if (!back.write(again, &error))
        abort();
    QFile a(output);
    QFile b(again);
    // Files are compared byte for byte, since the option classes here define no equality. A level
    // of 5 written to output.xml, for example, has to pass through aloneBack and appear the same
    // in again.xml.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        abort();
    return 0;
}

#include "target.moc"
