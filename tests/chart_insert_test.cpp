/*
 * Inserts one point into a series of a new graph and expects a count of one.
 */
#include "chart/xygraph.h"

#include <gtest/gtest.h>

TEST(ChartInsert, Placeholder) {
    TxyGraph graph;
    graph.GetSeries(1).InsertPoint(1, 2);
    EXPECT_EQ(graph.GetSeries(1).PointCount(), 1);
}
