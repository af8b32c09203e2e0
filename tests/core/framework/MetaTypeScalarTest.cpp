/*
 * Checks the single-value field types: their descriptions, their bounds, and their conversion from
 * text and typed data. fromString() and fromData() return whether the input was accepted and write
 * the result through a pointer. For a number from text, acceptance does not mean that a value was
 * written, since one beyond a bound returns true and leaves the target alone. fromData() returns
 * false for such a number. The tables below list the accepted forms, which differ from type to
 * type.
 */
#include "core/framework/MetaTypeEnum.h"
#include "core/framework/MetaTypeScalar.h"
#include "core/values/MissingValues.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(MetaTypeScalar, KindsAndTypeNames)
{
    MetaTypeBool b("b", "B", "", false);
    MetaTypeInt i("i", "I", "", 0);
    MetaTypeDouble d("d", "D", "", 0.0);
    MetaTypeString s("s", "S", "", "");
    MetaTypeEnum e("e", "E", "", 0, {0}, {"Zero"}, {"zero"});
    // The casts give the list a single element type, the common base. Scalar types report kind 1,
    // while the list types report 2.
    for (const MetaTypeBase* type : {static_cast<MetaTypeBase*>(&b), static_cast<MetaTypeBase*>(&i),
                                     static_cast<MetaTypeBase*>(&d), static_cast<MetaTypeBase*>(&s),
                                     static_cast<MetaTypeBase*>(&e)})
        EXPECT_EQ(type->kind(), 1);
    EXPECT_EQ(b.typeName, QByteArray("bool"));
    EXPECT_EQ(e.typeName, QByteArray("enum"));
}

TEST(MetaTypeScalar, DescribeTexts)
{
    MetaTypeInt i("i", "T", "", 0);
    // With no bound set, just the frame of the sentence remains. The double space after "and"
    // below belongs to the integer wording, and the double version has a single space.
    EXPECT_EQ(i.describe(), QString("T must be.\n"));
    i.greaterOrEqual = 0;
    i.lessOrEqual = 8;
    EXPECT_EQ(i.describe(), QString("T must be greater than or equal to 0 and  less than or equal to 8.\n"));
    // noLowerBound and noUpperBound switch a bound off again, so the text then names just the two
    // strict bounds.
    i.greaterOrEqual = MetaTypeInt::noLowerBound;
    i.greaterThan = 1;
    i.lessThan = 5;
    i.lessOrEqual = MetaTypeInt::noUpperBound;
    EXPECT_EQ(i.describe(), QString("T must be greater than 1 and  less than 5.\n"));

    MetaTypeDouble d("d", "T", "", 0.0);
    d.greaterOrEqual = 0;
    d.lessOrEqual = 8;
    EXPECT_EQ(d.describe(), QString("T must be greater than or equal to 0 and less than or equal to 8.\n"));
    MetaTypeDouble lowerOnly("d", "T", "", 0.0);
    lowerOnly.greaterThan = 0.125;
    EXPECT_EQ(lowerOnly.describe(), QString("T must be greater than 0.125.\n"));

    EXPECT_EQ(MetaTypeBool("b", "T", "", false).describe(), QString("T must be a valid boolean value (0 or 1).\n"));
    // An empty title leaves the leading space in place.
    EXPECT_EQ(MetaTypeBool("b", "", "", false).describe(), QString(" must be a valid boolean value (0 or 1).\n"));
}

TEST(MetaTypeScalar, BoolFromString)
{
    MetaTypeBool b("b", "T", "", false);
    // With words set, true and false are matched without regard to case but spaces are not
    // trimmed. Without it the text is read as a number, so " 1 " and "+1" pass, and anything other
    // than 0 or 1 is refused. A plain "0" is accepted with words set as well.
    struct Case { const char* text; bool words; bool ok; bool value; };
    const Case cases[] = {
        {"TRUE", true, true, true}, {"TRUE", false, false, false}, {"fAlSe", true, true, false},
        {" true", true, false, false}, {" 1 ", false, true, true}, {"+1", false, true, true},
        {"0", true, true, false}, {"2", false, false, false}, {"-1", false, false, false},
        {"yes", true, false, false}, {"", false, false, false},
    };
    for (const Case& c : cases) {
        // The target starts as a string, which shows that a refused text writes nothing.
        QVariant out(QStringLiteral("untouched"));
        EXPECT_EQ(b.fromString(c.text, &out, c.words), c.ok) << c.text;
        const QVariant expected = c.ok ? QVariant(c.value) : QVariant(QStringLiteral("untouched"));
        EXPECT_EQ(out, expected) << c.text;
    }
    EXPECT_EQ(b.toString(true, true), QString("True"));
    EXPECT_EQ(b.toString(false, true), QString("False"));
    EXPECT_EQ(b.toString(true, false), QString("1"));
}

TEST(MetaTypeScalar, BoolFromData)
{
    MetaTypeBool b("b", "T", "", false);
    struct Case { TypedValue value; bool ok; bool result; };
    // Numbers must equal 0 or 1, so 2, 0.5 and NaN are refused. Texts such as "Yes" and "F" pass
    // here although fromString() refuses "yes". A categorical value is judged by its code, not its
    // label, and a missing bool is accepted and reads as true.
    const Case cases[] = {
        {setMissingOfType(TypeBool), true, true}, {TypedValue(false), true, false},
        {TypedValue(1), true, true}, {TypedValue(2), false, false},
        {TypedValue(qint64(0)), true, false}, {TypedValue(1.0), true, true}, {TypedValue(0.5), false, false},
        {TypedValue(nan), false, false}, {TypedValue(QByteArray("Yes")), true, true},
        {TypedValue(QByteArray("F")), true, false}, {TypedValue(QByteArray("")), false, false},
        {TypedValue(1, QByteArray("x")), true, true}, {TypedValue::fromByteArray("1"), false, false},
    };
    for (const Case& c : cases) {
        QVariant out;
        EXPECT_EQ(b.fromData(c.value, &out), c.ok) << c.value.displayText().constData();
        if (c.ok) {
            EXPECT_EQ(out, QVariant(c.result));
        }
    }
    const TypedValue data = b.toData(true);
    EXPECT_EQ(data.type, TypeBool);
    EXPECT_EQ(data.payload.boolValue, 1);
}

TEST(MetaTypeScalar, IntFromStringAndData)
{
    MetaTypeInt i("i", "T", "", 0);
    // 8 itself is still allowed, 9 is not.
    i.lessOrEqual = 8;
    QVariant out(-7);
    EXPECT_TRUE(i.fromString("9", &out, false)); // a number beyond the bound: no value
    EXPECT_EQ(out, QVariant(-7));
    // A text that is not a decimal number returns false, unlike 9 above, so the caller can tell
    // bad text from a number out of bounds.
    EXPECT_FALSE(i.fromString("x9", &out, false));
    EXPECT_FALSE(i.fromString("0x5", &out, false));
    EXPECT_TRUE(i.fromString(" 8 ", &out, false));
    EXPECT_EQ(out, QVariant(8));

    MetaTypeInt open("i", "T", "", 0);
    struct Case { TypedValue value; bool ok; int result; };
    // Halves are rounded upwards, so 2.5 gives 3 and -2.5 gives -2. Missing numbers become
    // INT_MIN. The 64-bit value keeps its low 32 bits, which are 5.
    const Case cases[] = {
        {TypedValue(2.5), true, 3}, {TypedValue(-2.5), true, -2}, {setMissingOfType(TypeInt), true, INT_MIN},
        {setMissingOfType(TypeFloat64), true, INT_MIN}, {TypedValue(QByteArray("12")), true, 12},
        {TypedValue(QByteArray("abc")), false, 0}, {TypedValue(qint64(0x100000005LL)), true, 5},
    };
    for (const Case& c : cases) {
        QVariant result;
        EXPECT_EQ(open.fromData(c.value, &result), c.ok);
        if (c.ok) {
            EXPECT_EQ(result, QVariant(c.result));
        }
    }
    MetaTypeInt nonNegative("i", "T", "", 0);
    nonNegative.greaterOrEqual = 0;
    QVariant result;
    // A missing integer is INT_MIN, which lies below the bound of 0, so a field with a lower bound
    // refuses it.
    EXPECT_FALSE(nonNegative.fromData(setMissingOfType(TypeInt), &result));
    // The variant must hold an int. A double is refused even if it is a whole number.
    EXPECT_FALSE(open.isValid(QVariant(3.0)));
    EXPECT_TRUE(open.isValid(QVariant(3)));
}

TEST(MetaTypeScalar, DoubleBoundsAndNaN)
{
    MetaTypeDouble open("d", "T", "", 0.0);
    // Without bounds even NaN and the infinities are valid.
    for (double x : {nan, inf, -inf, 0.0})
        EXPECT_TRUE(open.isValid(x)) << x;
    QVariant out;
    // A missing integer turns into minus infinity, the double form of a missing number.
    EXPECT_TRUE(open.fromData(setMissingOfType(TypeInt), &out));
    EXPECT_EQ(out.toDouble(), -inf);

    MetaTypeDouble negative("d", "T", "", -1.0);
    // The bound is strict, so 0 itself is refused. Minus infinity lies below it and passes.
    negative.lessThan = 0;
    EXPECT_TRUE(negative.isValid(-1.0));
    EXPECT_FALSE(negative.isValid(0.0));
    EXPECT_TRUE(negative.isValid(-inf));
    EXPECT_FALSE(negative.isValid(inf));
    EXPECT_FALSE(negative.isValid(nan)); // a bounded field refuses NaN

    // "nan" reads as a number that breaks the bound: accepted without a value.
    QVariant kept(-5.0);
    EXPECT_TRUE(negative.fromString("nan", &kept, false));
    EXPECT_EQ(kept, QVariant(-5.0));
    // The same NaN is refused outright when it comes as data rather than as text.
    EXPECT_FALSE(negative.fromData(TypedValue(nan), &kept));

    MetaTypeDouble nanBound("d", "T", "", 0.0);
    nanBound.greaterThan = nan; // set, but refuses no number
    EXPECT_TRUE(nanBound.isValid(-1e300));
    EXPECT_EQ(nanBound.describe(), QString("T must be greater than nan.\n"));
    EXPECT_FALSE(open.isValid(QVariant(1)));
}

TEST(MetaTypeScalar, DoubleToString)
{
    MetaTypeDouble d("d", "T", "", 0.0);
    // Fifteen significant digits are written, as the fifteen threes for 1/3 show. This keeps 0.1
    // short, but not every double survives the way through text.
    EXPECT_EQ(d.toString(0.1, false), QString("0.1"));
    EXPECT_EQ(d.toString(1e20, false), QString("1e+20"));
    EXPECT_EQ(d.toString(-inf, false), QString("-inf"));
    EXPECT_EQ(d.toString(1.0 / 3.0, false), QString("0.333333333333333"));
}

TEST(MetaTypeEnum, TransferModeTable)
{
    MetaTypeEnum e("mode", "T", "", 0, {0, 1}, {"TransferModePassive", "TransferModeActive"},
                   {"Passive (default)", "Active"});
    struct Case { const char* text; bool words; bool ok; int value; };
    // With words set just the exact name counts, so other case and digits are refused. Without it
    // just a listed id counts. This is stricter than for bools, where "0" passes in both modes.
    const Case cases[] = {
        {"TransferModeActive", true, true, 1}, {"transfermodeactive", true, false, 0},
        {"1", true, false, 0}, {"1", false, true, 1}, {"2", false, false, 0},
        {"TransferModeActive", false, false, 0},
    };
    for (const Case& c : cases) {
        QVariant out;
        EXPECT_EQ(e.fromString(c.text, &out, c.words), c.ok) << c.text << c.words;
        if (c.ok) {
            EXPECT_EQ(out, QVariant(c.value));
        }
    }
    EXPECT_EQ(e.describe(), QString("T must be one of {0,1}.\n"));
    EXPECT_EQ(e.toString(1, true), QString("TransferModeActive"));
    EXPECT_EQ(e.toString(1, false), QString("1"));

    QVariant out;
    // For categorical data the code decides and the label is ignored: 1 passes with an unknown
    // label, and 5 fails although its label is a known name.
    EXPECT_TRUE(e.fromData(TypedValue(1, QByteArray("whatever")), &out));
    EXPECT_EQ(out, QVariant(1));
    EXPECT_FALSE(e.fromData(TypedValue(5, QByteArray("TransferModeActive")), &out));
    EXPECT_TRUE(e.fromData(TypedValue(QByteArray("TransferModePassive")), &out));
    EXPECT_EQ(out, QVariant(0));
    // A missing integer is not among the listed ids.
    EXPECT_FALSE(e.fromData(setMissingOfType(TypeInt), &out));

    TypedValue data = e.toData(1);
    EXPECT_EQ(data.type, TypeCategorical);
    EXPECT_EQ(data.payload.categorical.code, 1);
    EXPECT_EQ(data.payload.categorical.label, QByteArray("TransferModeActive"));
    // An id outside the list is still written with its code, but with an empty label.
    data = e.toData(7);
    EXPECT_EQ(data.payload.categorical.code, 7);
    EXPECT_TRUE(data.payload.categorical.label.isEmpty());
}

TEST(MetaTypeString, ConstraintsAndDescribe)
{
    MetaTypeString s("s", "T", "", "");
    EXPECT_EQ(s.describe(), QString("T must be a valid string.\n"));
    // Without constraints an empty string is valid, whereas a number is not converted and is
    // refused.
    EXPECT_TRUE(s.isValid(QString()));
    EXPECT_FALSE(s.isValid(QVariant(5)));

    s.pattern = QRegExp("[a-z]+", Qt::CaseInsensitive);
    s.notEmpty = true;
    EXPECT_EQ(s.describe(), QString("T must match the regular expression \"[a-z]+\" (case insensitive) and T must not be empty.\n"));
    EXPECT_TRUE(s.isValid(QString("AbC")));
    // The pattern has to cover the whole text. "ab" would match, but the 1 after it does not.
    EXPECT_FALSE(s.isValid(QString("ab1")));
    QVariant out(QString("old"));
    EXPECT_FALSE(s.fromString("", &out, false));
    EXPECT_EQ(out, QVariant(QString("old")));

    MetaTypeString wildcard("s", "T", "", "");
    // The wildcard syntax changes the wording to "the pattern", and case sensitivity is not
    // mentioned.
    wildcard.pattern = QRegExp("*.txt", Qt::CaseSensitive, QRegExp::Wildcard);
    EXPECT_EQ(wildcard.describe(), QString("T must match the pattern \"*.txt\".\n"));

    MetaTypeString plain("s", "T", "", "");
    // Raw bytes end at the first zero, so just "ab" is left of the five.
    EXPECT_TRUE(plain.fromData(TypedValue::fromByteArray(QByteArray("ab\0cd", 5)), &out));
    EXPECT_EQ(out, QVariant(QString("ab")));
    // A missing string is accepted and reads as a question mark.
    EXPECT_TRUE(plain.fromData(setMissingOfType(TypeString), &out));
    EXPECT_EQ(out, QVariant(QString("?")));
    EXPECT_FALSE(plain.fromData(TypedValue(3), &out));
}

} // namespace
