// The tagged fields of each settings section: tag, kind letter, setting name, and how the
// setting is read from and written to the model. The record writer, the record reader and
// chargetool dump walk the same tables.
#pragma once

#include "chart/xygraph.h"

#include <QString>

#include <variant>
#include <vector>

using TFieldValue = std::variant<bool, int32_t, double, QString, TFont>;

template <class G> struct TGraphField {
    int Tag;
    char Kind;           // B, D, F, I or S
    const char* Setting; // the model's setting name
    bool Written;        // false: read only (Appearance tag 6)
    TFieldValue (*Get)(const G&);
    void (*Set)(G&, const TFieldValue&);
};

template <class G> using TFieldTable = std::vector<TGraphField<G>>;

const TFieldTable<TAppearance>& AppearanceFields();
const TFieldTable<TDimensions>& DimensionsFields();
const TFieldTable<TAxis>& AxisFields();
const TFieldTable<TLegend>& LegendFields();
const TFieldTable<TSeries>& SeriesFields(); // series section; tag 11 is FirstAxis
const TFieldTable<TSeries>& DataFields();   // data section
const TFieldTable<tMark>& MarkFields();     // one mark record
