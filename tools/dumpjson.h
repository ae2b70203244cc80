// Text forms shared by chargetool dump and export.
#pragma once

#include "chart/xygraph.h"
#include "graphfile/pointcsv.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

// Text on its way to a file, held in a buffer of bounded size.
class TextOut {
public:
    explicit TextOut(std::FILE* file) : FFile(file) { FBuffer.reserve(Limit); }
    ~TextOut() { flush(); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    TextOut& operator<<(const QByteArray& text);
    TextOut& operator<<(const char* text);
    void flush();

private:
    static constexpr qsizetype Limit = 1 << 16;
    std::FILE* FFile;
    QByteArray FBuffer;
};

// One graph as the JSON object of chargetool dump; the points go out as they are written.
void writeGraphJson(TextOut& out, const TxyGraph& graph);
