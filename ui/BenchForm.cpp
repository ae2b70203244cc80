/*
 * Keeps one tile per charger in a scrolling grid. Show adds or removes tiles at the end until
 * their number matches, then gives each the values TileValuesOf makes from its glance. FTiles and
 * FNumbers run in parallel and must grow and shrink together, since a click on a tile finds its
 * charger's number by the tile's place.
 */
#include "ui/BenchForm.h"

#include "ui/ChargerTile.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int TilesPerRow = 4;

// Red is in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
QColor ColorOf(uint32_t BGR) {
    return QColor(int(BGR & 0xFF), int(BGR >> 8 & 0xFF), int(BGR >> 16 & 0xFF));
}

} // namespace

TChargerTileValues TileValuesOf(const TChargerGlance& G) {
    TChargerTileValues V;
    V.Charger = G.Name;
    V.State = G.State;
    // Without a sample, and below without a run, the fields keep the defaults of
    // TChargerTileValues instead of taking the glance's figures.
    if (G.HasSample) {
        V.Voltage = G.Voltage;
        V.Current = G.Current;
        V.Temperature = G.Temperature;
    }
    V.TemperatureUnit = G.TemperatureUnit;
    if (G.HasRun) {
        V.ChargeTime = G.ChargeSeconds;
        V.AmpHours = G.AmpHours;
        V.Outcome = G.Outcome;
    }
    // tlOffline is not chosen here, so a bench tile shows its State text.
    V.Look = G.Alarm == TChargerGlance::alRaised         ? TChargerTileValues::tlRaised
             : G.Alarm == TChargerGlance::alAcknowledged ? TChargerTileValues::tlAcknowledged
                                                         : TChargerTileValues::tlNormal;
    V.AlarmText = G.AlarmText;
    V.Color = ColorOf(G.Color);
    V.Health = G.Health;
    return V;
}

TfrmBench::TfrmBench(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("frmBench"));
    setWindowTitle(QStringLiteral("Bench"));
    auto* Inside = new QWidget;
    FGrid = new QGridLayout(Inside);
    FGrid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    FGrid->setSpacing(10);
    auto* Scroll = new QScrollArea;
    Scroll->setObjectName(QStringLiteral("BenchTiles"));
    Scroll->setWidgetResizable(true);
    Scroll->setWidget(Inside);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Scroll);
}

void TfrmBench::Show(const std::vector<TChargerGlance>& Chargers) {
    while (FTiles.size() > Chargers.size()) {
        delete FTiles.back();
        FTiles.pop_back();
        FNumbers.pop_back();
    }
    while (FTiles.size() < Chargers.size()) {
        auto* Tile = new TChargerTile;
        Tile->SetLarge();
        // SetValues leaves this label's visibility alone, so hiding it once is enough.
        Tile->lblStation->hide();
        Tile->btnWatch->setText(QStringLiteral("Show Curves"));
        Tile->btnWatch->setToolTip(QStringLiteral("Shows this charger's curves in the graphs"));
        const std::size_t Index = FTiles.size();
        // Keeps the tile's place, not the charger's number: a later Show may give the place to
        // another charger, so the number is looked up at the click.
        Tile->OnWatch = [this, Index] {
            if (OnShowCurves && Index < FNumbers.size())
                OnShowCurves(FNumbers[Index]);
        };
        // Filled by rows: index 5 goes to row 1, column 1. Tiles are removed from the end, so the
        // others keep their cells.
        FGrid->addWidget(Tile, int(Index) / TilesPerRow, int(Index) % TilesPerRow);
        FTiles.push_back(Tile);
        FNumbers.push_back(0);
    }
    for (std::size_t I = 0; I < Chargers.size(); ++I) {
        FNumbers[I] = Chargers[I].Number;
        FTiles[I]->SetValues(TileValuesOf(Chargers[I]));
    }
}
