// The Bench window (Window → Bench): a tile for each charger, large enough to read from across
// the room, red while one of its alarms waits to be acknowledged; a tile's Show Curves brings
// that charger's curves forward.
#pragma once

#include "station/benchglance.h"

#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;
class TChargerTile;

class TfrmBench : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBench(QWidget* Parent = nullptr);

    // The chargers as they stand now; tiles come and go with the chargers.
    void Show(const std::vector<TChargerGlance>& Chargers);
    const std::vector<TChargerTile*>& Tiles() const { return FTiles; }

    // A tile's Show Curves, with its charger's number.
    std::function<void(int Number)> OnShowCurves;

private:
    QGridLayout* FGrid = nullptr;
    std::vector<TChargerTile*> FTiles;
    std::vector<int> FNumbers; // the charger of each tile
};

// A charger's glance as its tile shows it.
struct TChargerTileValues;
TChargerTileValues TileValuesOf(const TChargerGlance& Glance);
