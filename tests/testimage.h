// The QApplication of the view tests and a few helpers for looking at pictures.
#pragma once

#include "testapp.h"

#include <QApplication>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

// Pixels of exactly this colour in the image.
inline int CountColor(const QImage& Image, QColor Color) {
    QImage img = Image.convertToFormat(QImage::Format_RGB32);
    const QRgb want = Color.rgb();
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += (row[x] | 0xFF000000) == (want | 0xFF000000);
    }
    return n;
}

// Pixels in which the two images differ (images of one size).
inline int CountDifferences(const QImage& A, const QImage& B) {
    QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) != b.pixel(x, y));
    return n;
}

// The chart in a picture of a graph window: the bottom part of the chart's size, below the title
// line the picture commands add.
inline QImage ChartPart(const QImage& Picture, QSize Chart) {
    return Picture.copy(0, Picture.height() - Chart.height(), Chart.width(), Chart.height());
}
