/*
 * Gives tests a ready DataView over a small data set in a temporary directory. A test calls open()
 * with its columns, which writes and opens the data file and points the view at it. When
 * references are given, a marker map is written, opened and attached as well. TearDown lets go of
 * the view first, then the map, then the data set.
 */
#pragma once

#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/MarkerMap.h"
#include "core/datasets/MarkerMapWriter.h"
#include "DsfFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

// A data view over categorical columns g0.. with labels r1..rn, optionally
// described by a marker map whose fourth field holds reference alleles.
class GenotypeViewFixture : public ::testing::Test
{
protected:
    // The first column sets the row count, and no columns means 0 rows. A failed assert returns
    // from open() alone, so the calling test runs on unless it checks for the failure.
    void open(const QVector<QVector<QByteArray>>& columns, const QVector<QByteArray>& references = {})
    {
        const int rows = columns.isEmpty() ? 0 : columns[0].size();
        const QString file = writeDsfFixture(dir.filePath("g.dsf"), rows, [&](DsfWriter& w) {
            for (int c = 0; c < columns.size(); ++c)
                w.writeCategoricalColumn("g" + QByteArray::number(c), columns[c], 1);
        });
        ASSERT_FALSE(file.isEmpty());
        QString error;
        set.reset(openDsfDataSet("d", file, &error));
        ASSERT_TRUE(set && set->open()) << error.toStdString();
        view.setDataSet(set.get());
        if (references.isEmpty())
            return;
        const int n = references.size();
        const QString mapPath = dir.filePath("g.mm");
        {
            QVector<QByteArray> ids, chromosomes, filler;
            QVector<int> positions;
            for (int i = 0; i < n; ++i) {
                ids << "rs" + QByteArray::number(i);
                chromosomes << "1";
                positions << 100 + i;
                filler << "x";
            }
            MarkerMapWriter writer(mapPath, "refs", n);
            ASSERT_TRUE(writer.writeMarkers(ids, chromosomes, positions));
            ASSERT_TRUE(writer.writeTextField("Gene", filler));
            ASSERT_TRUE(writer.writeTextField("Ref", references));
            ASSERT_TRUE(writer.close());
        }
        map.setFileName(mapPath);
        QVector<int> mapping;
        // Column i is tied to marker i; the map itself holds one marker per reference.
        for (int i = 0; i < columns.size(); ++i)
            mapping << i;
        map.setColMapping(mapping);
        ASSERT_TRUE(map.open(QString()));
        view.setColumnMetaData(map.clone());
    }
    void TearDown() override
    {
        // The view was given a bare pointer to the set, so it is reset before the set closes.
        view = DataView();
        map.close();
        if (set)
            set->close();
        closeAllDsfFiles();
    }

    QTemporaryDir dir;
    std::unique_ptr<DsfDataSet> set;
    MarkerMap map;
    DataView view;
};
