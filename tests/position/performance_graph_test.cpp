/*
 * Feeds samples to the graph widget through DataPoint and then Update, the pair that adds one
 * column, and reads the result back. One case follows the stored columns and the scale; the other
 * grabs the drawn image and checks single pixels.
 */
#include "panels/performance_graph.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(PerformanceGraph, EachUpdateAddsOneColumnAndScaleFollowsTheLargestVisibleSample)
{
    PerformanceGraph graph;
    graph.resize(20, 100); // room for 11 columns at 2 pixels
    graph.Gradient = 100;
    ASSERT_EQ(graph.Capacity(), 11);

    const struct
    {
        int value;
        int scaleAfter;
    } steps[] = {{0, 100}, {250, 300}, {300, 300}, {301, 400}, {-50, 400}};
    // 301 passes 300, so the scale becomes 400; -50 keeps it there while 301 is visible.
    for (const auto &s : steps) {
        graph.DataPoint(Qt::red, s.value);
        graph.Update();
        EXPECT_EQ(graph.Scale(), s.scaleAfter) << s.value;
    }
    EXPECT_EQ(graph.Columns().size(), 5u);
    // Once the large samples have scrolled off, the scale comes down again.
    for (int i = 0; i < 11; ++i) {
        graph.DataPoint(Qt::red, 42);
        graph.Update();
    }
    EXPECT_EQ(graph.Columns().size(), 11u);
    EXPECT_EQ(graph.Scale(), 100);
}

TEST(PerformanceGraph, DrawsTheNewestSampleAtTheRightEdge)
{
    PerformanceGraph graph;
    // With 101 rows, value v lands on row 100 - v, and 0 sits at x = 59 - 2 * 2 = 55.
    graph.resize(60, 101);
    graph.Gridlines = false;
    for (int value : {0, 50, 100}) {
        graph.DataPoint(QColor(255, 0, 0), value);
        graph.Update();
    }
    const QImage image = graph.grab().toImage();
    EXPECT_EQ(image.pixelColor(59, 0), QColor(255, 0, 0)) << "100 of a scale of 100 is the top";
    EXPECT_EQ(image.pixelColor(55, 100), QColor(255, 0, 0)) << "0 two columns back is the bottom";
    EXPECT_EQ(image.pixelColor(10, 50), QColor(Qt::white));
}

} // namespace
