/*
 * Checks that a window cache reads a file in blocks of rows and reloads only when a row beyond the
 * current block is asked for. The fixture has 2500 rows in two int columns whose values give away
 * their row and column. The tests count loads and look at the window's bounds, then try reads
 * outside the window, the file and the columns, which all yield 0.
 */
#include "core/datasets/ColumnWindowCache.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "DsfFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

class ColumnWindowCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = writeDsfFixture(dir.filePath("window.dsf"), 2500, [](DsfWriter& w) {
            QVector<int> a(2500), b(2500);
            for (int r = 0; r < 2500; ++r) {
                a[r] = r;
                b[r] = -r;
            }
            w.writeIntColumn("a", a.constData(), 0);
            w.writeIntColumn("b", b.constData(), 0);
        });
        ASSERT_FALSE(file.isEmpty());
        QString error;
        set.reset(openDsfDataSet("d", file, &error));
        ASSERT_TRUE(set && set->open());
    }
    void TearDown() override
    {
        // One test resets the set itself, so it may be null here.
        if (set)
            set->close();
        set.reset();
        closeAllDsfFiles();
    }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<DsfDataSet> set;
};

TEST_F(ColumnWindowCacheTest, ScanLoadsOneWindowAtATime)
{
    ColumnWindowCache window(set->fileReader(), 1000);
    QVector<int> starts;
    int lastLoads = 0;
    for (int r = 0; r < 2500; ++r) {
        ASSERT_EQ(window.value(r, 0), r);
        ASSERT_EQ(window.value(r, 1), -r);
        // A changed load count means this row started a new window. Both columns are read in every
        // row, so the three starts also show that one load serves both.
        if (window.loadCount() != lastLoads) {
            starts.append(window.firstRow());
            lastLoads = window.loadCount();
        }
    }
    EXPECT_EQ(starts, (QVector<int>{0, 1000, 2000}));
    // The last window is cut at the end of the file instead of running to 3000.
    EXPECT_EQ(window.endRow(), 2500);

    ColumnWindowCache jump(set->fileReader(), 1000);
    // A window begins at the row asked for, not at a multiple of 1000, so row 1600 of the other
    // column needs no second load.
    EXPECT_EQ(jump.value(1500, 0), 1500);
    EXPECT_EQ(jump.value(1600, 1), -1600);
    EXPECT_EQ(jump.loadCount(), 1);
    EXPECT_EQ(jump.firstRow(), 1500);

    ColumnWindowCache whole(set->fileReader(), 100000);
    for (int r = 0; r < 2500; r += 499)
        EXPECT_EQ(whole.value(r, 0), r);
    EXPECT_EQ(whole.loadCount(), 1);
}

TEST_F(ColumnWindowCacheTest, EmptyWindowBackwardReadsAndCloseAreSafe)
{
    ColumnWindowCache none(set->fileReader(), 0);
    EXPECT_EQ(none.value(0, 0), 0);
    // The stored value is -10, so the 0 shows that a window of no rows reads nothing.
    EXPECT_EQ(none.value(10, 1), 0);
    ColumnWindowCache window(set->fileReader(), 10);
    EXPECT_EQ(window.value(100, 0), 100);
    EXPECT_EQ(window.value(5, 0), 0); // before the window: nothing read
    EXPECT_EQ(window.value(2600, 0), 0); // past the file
    EXPECT_EQ(window.value(100, 7), 0);
    // Open blob handles do not keep the data set from closing.
    set->close();
    EXPECT_FALSE(set->fileReader()->isConnected());
    // The window caches outlive the data set here and are destroyed after it.
    set.reset();
}

} // namespace
