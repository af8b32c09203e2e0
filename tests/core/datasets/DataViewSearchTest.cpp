/*
 * Checks text matching on its own and then the searches a DataView builds on it. A TextMatcher
 * must be prepared before it matches, and that is where a bad regular expression is reported. The
 * searches return false on failure and true otherwise, even if nothing was found; the position
 * comes back through pointers, with -1 for no match. The tests preset these outputs to odd values
 * to see whether they were written.
 */
#include "core/datasets/DataViewSearch.h"
#include "GenotypeViewFixture.h"

namespace {

TEST(TextMatcherTest, Modes)
{
    const struct {
        const char* pattern;
        int mode;
        bool caseSensitive;
        const char* text;
        bool matches;
    } cases[] = {
        {"rs12", TextMatcher::MatchExact, false, "RS12", true},
        {"rs12", TextMatcher::MatchExact, false, "RS123", false},
        {"rs12", TextMatcher::MatchExact, true, "RS12", false},
        {"12", TextMatcher::MatchContains, true, "RS123", true},
        {"rs", TextMatcher::MatchContains, true, "RS123", false},
        {"rs", TextMatcher::MatchContains, false, "RS123", true},
        {"^rs[0-9]+$", TextMatcher::MatchRegExp, false, "RS123", true},
        {"^rs[0-9]+$", TextMatcher::MatchRegExp, true, "RS123", false},
        {"a", TextMatcher::MatchRegExp, true, "cat", true},
    };
    for (const auto& c : cases) {
        TextMatcher matcher(c.pattern, c.mode, c.caseSensitive);
        ASSERT_TRUE(matcher.prepare(nullptr));
        EXPECT_EQ(matcher.matches(c.text), c.matches) << c.pattern << " " << c.mode << " " << c.text;
    }
    TextMatcher bad("(rs", TextMatcher::MatchRegExp, true);
    QString error;
    EXPECT_FALSE(bad.prepare(&error));
    EXPECT_TRUE(error.startsWith("Invalid regular expression: ")) << error.toStdString();
    EXPECT_TRUE(error.endsWith(".")) << error.toStdString();
    // Being longer than the fixed words alone shows that the message includes an actual reason.
    EXPECT_GT(error.size(), QString("Invalid regular expression: .").size());
}

class DataViewSearchTest : public GenotypeViewFixture
{
};

TEST_F(DataViewSearchTest, ColumnsRowsAndMetaData)
{
    open({{"A_A", "A_G", "G_G"}, {"C_C", "C_T", "T_T"}}, {"a", "c"});
    int found = 7;
    QString error;
    ASSERT_TRUE(view.findColumn("G1", 0, &found, TextMatcher::MatchExact, false, &error));
    EXPECT_EQ(found, 1);
    ASSERT_TRUE(view.findColumn("g", 2, &found, TextMatcher::MatchContains, true, &error));
    EXPECT_EQ(found, -1) << "a start at the column count finds nothing";
    ASSERT_TRUE(view.findRow("r[23]", 0, &found, TextMatcher::MatchRegExp, true, &error));
    EXPECT_EQ(found, 1);
    // A bad pattern fails, but the output is still set to -1, unlike in the cell search below.
    EXPECT_FALSE(view.findRow("[", 0, &found, TextMatcher::MatchRegExp, true, &error));
    EXPECT_EQ(found, -1);
    ASSERT_TRUE(view.findMetaDataValue("C", 3, 0, &found, TextMatcher::MatchExact, false, &error));
    EXPECT_EQ(found, 1);

    DataView bare;
    bare.setDataSet(set.get());
    found = 5;
    error.clear();
    // Without column metadata the search fails and sets -1, but gives no error text, so callers
    // cannot rely on a message after every failure.
    EXPECT_FALSE(bare.findMetaDataValue("x", 0, 0, &found, TextMatcher::MatchExact, true, &error));
    EXPECT_EQ(found, -1);
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(DataViewSearchTest, CellScanWrapsColumnMajorFromTheStartCell)
{
    // Three rows, two columns: every cell distinct so each find names one cell.
    open({{"a0", "a1", "a2"}, {"b0", "b1", "b2"}});
    // The scan starts at (1, 1), goes down that column, continues with column 0 from the top and
    // ends at (0, 1), the cell above the start.
    const QVector<std::pair<int, int>> order{{1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}, {0, 1}};
    // The n-th visited cell is found by a pattern matching it and every later one only.
    for (int n = 0; n < order.size(); ++n) {
        // For n = 4 the pattern is ^(a2|b0)$. Both cells match, and finding a2 at (2, 0) proves it
        // is visited before b0.
        QByteArray alternatives;
        for (int k = n; k < order.size(); ++k)
            alternatives += (alternatives.isEmpty() ? "" : "|") + QByteArray(order[k].second ? "b" : "a") +
                            QByteArray::number(order[k].first);
        int row = -9, column = -9;
        QString error;
        ASSERT_TRUE(view.findCell("^(" + alternatives + ")$", 1, 1, &row, &column, TextMatcher::MatchRegExp, true,
                                  &error));
        EXPECT_EQ(std::make_pair(row, column), order[n]) << n;
    }
    int row = -9, column = -9;
    // No match is a success with both outputs at -1, and the error pointer may be null.
    ASSERT_TRUE(view.findCell("zzz", 1, 1, &row, &column, TextMatcher::MatchExact, true, nullptr));
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, -1);
    row = column = -9;
    QString error;
    EXPECT_FALSE(view.findCell("(", 0, 0, &row, &column, TextMatcher::MatchRegExp, true, &error));
    EXPECT_EQ(row, -9) << "outputs untouched on failure";
}

} // namespace
