/*
 * Checks an options state object from outside: each test changes it through its setters, then
 * reads back the values and the recorded signal order. SignalLog connects to the state and turns
 * each signal it receives into one string, so a whole sequence can be compared with a single
 * vector. The last test leaves the state out and compares two option objects directly, by equality
 * and by hash. Its steps build on one another, because the same two objects are altered and
 * brought back into agreement between checks.
 */
#include "SampleOptions.h"
#include "core/framework/VOptionsState.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records every signal of a state object in order.
struct SignalLog
{
    // The lambdas capture this and are connected without a context object, so the connections last
    // as long as the state, not the log. The log must therefore stay at its address, uncopied, and
    // the state must not emit once it is gone.
    explicit SignalLog(VOptionsState& state)
    {
        QObject::connect(&state, &VOptionsState::aboutToBeChanged, [this] { events.push_back("aboutToBeChanged"); });
        QObject::connect(&state, &VOptionsState::changed, [this] { events.push_back("changed"); });
        QObject::connect(&state, &VOptionsState::valueAboutToBeChanged,
                         [this](const char* name) { events.push_back(std::string("valueAboutToBeChanged:") + name); });
        QObject::connect(&state, &VOptionsState::valueChanged,
                         [this](const char* name) { events.push_back(std::string("valueChanged:") + name); });
        QObject::connect(&state, &VOptionsState::propertyValueAboutToBeChanged,
                         [this](const char* name) { events.push_back(std::string("propertyAbout:") + name); });
        QObject::connect(&state, &VOptionsState::propertyValueChanged,
                         [this](const char* name) { events.push_back(std::string("propertyChanged:") + name); });
    }
    std::vector<std::string> events;
};

TEST(OptionsState, SetValueSignalsAndCopyOnWrite)
{
    VOptionsValue original(new SampleOptions);
    VOptionsState state(original);
    SignalLog log(state);

    // SampleOptions starts with count 3, so this is a no-op.
    EXPECT_FALSE(state.setValue("count", 3)); // already the value
    EXPECT_FALSE(state.setValue("noSuchField", 1));
    EXPECT_TRUE(log.events.empty());

    ASSERT_TRUE(state.setValue("count", 5));
    // The signals nest: the one naming the field comes before the general one, both ahead of the
    // change and after it.
    EXPECT_EQ(log.events, (std::vector<std::string>{"valueAboutToBeChanged:count", "aboutToBeChanged",
                                                    "valueChanged:count", "changed"}));
    EXPECT_EQ(state.value("count"), QVariant(5));
    EXPECT_EQ(static_cast<const SampleOptions*>(original.constData())->count(), 3); // the other handle's set
    // The write gave the state its own set, so the handles, which began on the same one, now point
    // to different objects.
    EXPECT_NE(state.options().constData(), original.constData());

    log.events.clear();
    // The third argument false silences the signals, but the value still goes from 5 to 6.
    EXPECT_TRUE(state.setValue("count", 6, false));
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(state.value("count"), QVariant(6));
}

TEST(OptionsState, EmptyHandleIsSafe)
{
    VOptionsState state;
    SignalLog log(state);
    EXPECT_FALSE(state.value("count").isValid());
    EXPECT_FALSE(state.setValue("count", 1));
    EXPECT_TRUE(log.events.empty());
}

TEST(OptionsState, OwnPropertiesAndReplacedOptions)
{
    VOptionsState state;
    SignalLog log(state);
    // The state holds no options here, so its own properties must work without a set behind them.
    EXPECT_TRUE(state.setPropertyValue("zoom", 2));
    EXPECT_EQ(state.propertyValue("zoom"), QVariant(2));
    EXPECT_FALSE(state.setPropertyValue("zoom", 2));
    EXPECT_EQ(log.events, (std::vector<std::string>{"propertyAbout:zoom", "propertyChanged:zoom"}));

    int replaced = 0;
    QObject::connect(&state, &VOptionsState::optionsChanged, [&] { ++replaced; });
    // The new set arrives with its defaults, which is where the label "x" read below comes from.
    state.setOptions(VOptionsValue(new SampleOptions));
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(state.value("label"), QVariant(QString("x")));
}

TEST(OptionsCompare, HashAndEquality)
{
    SampleOptions a;
    SampleOptions b;
    EXPECT_TRUE(optionsEqual(&a, &b));
    EXPECT_EQ(optionsHash(&a), optionsHash(&b));

    const uint before = optionsHash(&b);
    b.setObjectName("named");
    EXPECT_FALSE(optionsEqual(&a, &b));
    // The object name enters the hash by XOR with seed 0, so the hash of the unnamed object is
    // enough to predict the new one.
    EXPECT_EQ(optionsHash(&b), before ^ qHash(QString("named"), 0));
    // Drops the name again, so that the next comparisons depend on the weights alone.
    b.setObjectName(QString());

    b.setWeights({1.0, 2.0});
    a.setWeights({1.0, 2.0});
    EXPECT_TRUE(optionsEqual(&a, &b));
    EXPECT_EQ(optionsHash(&a), optionsHash(&b));
    a.setWeights({1.0, std::nan("")});
    b.setWeights({1.0, std::nan("")});
    EXPECT_FALSE(optionsEqual(&a, &b)); // NaN elements differ
    // QVector's equality compares the data pointers first and skips the elements when they match,
    // so the NaN is not looked at.
    b.setWeights(a.weights());
    EXPECT_TRUE(optionsEqual(&a, &b)); // unless the lists share storage

    VOptionsValue innerCopy(new InnerOptions);
    // The default depth is 1, so 4 makes the nested sets differ in one field.
    static_cast<InnerOptions*>(innerCopy.data())->setDepth(4);
    b.setInner(innerCopy);
    EXPECT_FALSE(optionsEqual(&a, &b)); // nested sets compare by content
    b.setInner(VOptionsValue());
    EXPECT_FALSE(optionsEqual(&a, &b)); // empty against set
    a.setInner(VOptionsValue());
    EXPECT_TRUE(optionsEqual(&a, &b));

    InnerOptions inner;
    VersionedOptions versioned; // a subclass with the same values
    EXPECT_FALSE(optionsEqual(&inner, &versioned));
}

} // namespace
