#include "ui/LabForm.h"

#include "runlog/replay.h"
#include "ui/ChargerTile.h"
#include "ui/GraphForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int TileColumns = 4;

QString StationTitle(const TLabStationView& S) {
    if (!S.StatusKnown)
        return S.Name;
    if (S.Online)
        return S.Name + QStringLiteral(" \u2014 online");
    return S.Name + QStringLiteral(" \u2014 offline since ") +
           S.Since.toString(S.Since.date() == QDate::currentDate() ? "HH:mm:ss"
                                                                   : "yyyy-MM-dd HH:mm");
}

} // namespace

TChargerTileValues LabTileValues(const TLabStationView& S, const TLabChargerView& C) {
    TChargerTileValues V;
    V.Charger = C.Name;
    V.Station = S.Name;
    V.State = C.StatusKnown ? C.State : QStringLiteral("no status");
    if (C.Latest.Known) {
        V.Voltage = C.Latest.V;
        V.Current = C.Latest.I;
        V.Temperature = C.Latest.Temp;
        V.ChargeTime = C.Latest.T;
        V.AmpHours = C.Latest.Ah;
    }
    bool Raised = false;
    QStringList Texts;
    for (const TLabAlarm& A : C.Alarms) {
        Raised = Raised || (!A.Acknowledged && !A.Notice);
        Texts << (A.Text.isEmpty() ? A.Rule : A.Text);
    }
    V.AlarmText = Texts.join('\n');
    if (S.StatusKnown && !S.Online) {
        V.Look = TChargerTileValues::tlOffline;
        V.OfflineSince = S.Since;
    } else if (Raised) {
        V.Look = TChargerTileValues::tlRaised;
    } else if (!C.Alarms.empty()) {
        V.Look = TChargerTileValues::tlAcknowledged;
    }
    return V;
}

TfrmLabWatch::TfrmLabWatch(TLabListener& Listener, const QString& StationLevel,
                           const QString& ChargerLevel, const QString& Title, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FListener(Listener), FStation(StationLevel),
      FCharger(ChargerLevel) {
    setObjectName(QStringLiteral("frmLabWatch"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Watch: " + Title);
    resize(700, 720);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    const auto NewGraph = [&](int Index, const char* Name) {
        auto* Graph = new TfrmGraph(this);
        Graph->setObjectName(QLatin1String(Name));
        Graph->setWindowTitle(QString::fromUtf8(MonitorGraphTitles[Index].Caption));
        SetMonitorTitles(*Graph->graph, Index);
        Graph->FormCreate();
        Graph->SetTimeAxisHms(true);
        Layout->addWidget(Graph);
        return Graph;
    };
    Voltage = NewGraph(1, "graphVoltage");
    Current = NewGraph(0, "graphCurrent");
    Temperature = NewGraph(2, "graphTemperature");
    FWatch = FListener.Watch(FStation, FCharger, [this](const TLabSamples& S) { Add(S); });
}

TfrmLabWatch::~TfrmLabWatch() {
    FListener.Unwatch(FWatch);
}

void TfrmLabWatch::Add(const TLabSamples& S) {
    for (TfrmGraph* G : {Voltage, Current, Temperature})
        G->SetPlotting(false);
    for (std::size_t K = 0; K < S.Size(); ++K) {
        // The charger's clock went back: a new charge, plotted afresh.
        if (std::isfinite(FLastTime) && S.T[K] < FLastTime)
            for (TfrmGraph* G : {Voltage, Current, Temperature})
                G->RestartLive();
        FLastTime = S.T[K];
        if (!std::isfinite(S.T[K]))
            continue;
        if (std::isfinite(S.V[K]))
            Voltage->AddPoint(S.T[K], S.V[K]);
        if (std::isfinite(S.I[K]))
            Current->AddPoint(S.T[K], S.I[K]);
        if (std::isfinite(S.Temp[K]))
            Temperature->AddPoint(S.T[K], S.Temp[K]);
    }
    for (TfrmGraph* G : {Voltage, Current, Temperature})
        G->SetPlotting(true);
}

TfrmLab::TfrmLab(const TLabSettings& Settings, QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("frmLab"));
    setWindowTitle(QStringLiteral("Lab"));
    resize(1000, 640);
    FListener =
        std::make_unique<TLabListener>(Settings, [this](const QString& L, const QString& T) {
            if (OnLog)
                OnLog(L, T);
        });
    auto* Layout = new QVBoxLayout(this);
    lblLink = new QLabel(this);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    lblLink->setAccessibleName(QStringLiteral("Broker"));
    Layout->addWidget(lblLink);
    auto* Scroll = new QScrollArea(this);
    Scroll->setObjectName(QStringLiteral("scrStations"));
    Scroll->setAccessibleName(QStringLiteral("Stations"));
    Scroll->setWidgetResizable(true);
    auto* Inner = new QWidget(Scroll);
    Inner->setObjectName(QStringLiteral("pnlStations"));
    FStations = new QVBoxLayout(Inner);
    lblEmpty = new QLabel(QStringLiteral("No station has been heard yet."), Inner);
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    FStations->addWidget(lblEmpty);
    FStations->addStretch(1);
    Scroll->setWidget(Inner);
    Layout->addWidget(Scroll, 1);
    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    RefreshTimer->setInterval(1000);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { Refresh(); });
    RefreshTimer->start();
    Refresh();
}

TfrmLab::~TfrmLab() {
    // The watch windows stop watching before the listener goes.
    for (TfrmLabWatch* W : std::vector<TfrmLabWatch*>(FWatchWindows))
        delete W;
}

TChargerTile* TfrmLab::Tile(const QString& StationLevel, const QString& ChargerLevel) const {
    const auto S = FSections.find(StationLevel);
    if (S == FSections.end())
        return nullptr;
    const auto T = S->second.Tiles.find(ChargerLevel);
    return T == S->second.Tiles.end() ? nullptr : T->second;
}

void TfrmLab::Refresh() {
    const TLabSnapshot Snap = FListener->Snapshot();
    QString Link = LabLinkText(FListener->State());
    if (Snap.BadPayloads > 0)
        Link += QStringLiteral(" \u00B7 %1 bad messages ignored").arg(Snap.BadPayloads);
    lblLink->setText(Link);
    lblEmpty->setVisible(Snap.Stations.empty());

    std::map<QString, bool> Seen;
    for (const TLabStationView& S : Snap.Stations) {
        Seen[S.Level] = true;
        TSection& Section = FSections[S.Level];
        if (!Section.Box) {
            Section.Box = new QGroupBox(lblEmpty->parentWidget());
            Section.Box->setObjectName("grpStation_" + S.Level);
            Section.Grid = new QGridLayout(Section.Box);
            Section.Grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // In the order of their levels, before the stretch at the end.
            int At = 0;
            for (const auto& [Level, Other] : FSections)
                if (Level < S.Level && Other.Box)
                    ++At;
            FStations->insertWidget(At + 1, Section.Box);
        }
        Section.Box->setTitle(StationTitle(S));
        Section.Box->setAccessibleName("Station " + S.Name);
        bool Rebuild = Section.Tiles.size() != S.Chargers.size();
        for (const TLabChargerView& C : S.Chargers)
            Rebuild = Rebuild || !Section.Tiles.count(C.Level);
        if (Rebuild) {
            for (auto& [Level, Tile] : Section.Tiles)
                delete Tile;
            Section.Tiles.clear();
            int K = 0;
            for (const TLabChargerView& C : S.Chargers) {
                auto* Tile = new TChargerTile(Section.Box);
                const QString StationLevel = S.Level, ChargerLevel = C.Level;
                Tile->OnWatch = [this, StationLevel, ChargerLevel] {
                    WatchCharger(StationLevel, ChargerLevel);
                };
                Section.Grid->addWidget(Tile, K / TileColumns, K % TileColumns);
                Section.Tiles[C.Level] = Tile;
                ++K;
            }
        }
        for (const TLabChargerView& C : S.Chargers)
            Section.Tiles[C.Level]->SetValues(LabTileValues(S, C));
    }
    for (auto At = FSections.begin(); At != FSections.end();) {
        if (Seen.count(At->first)) {
            ++At;
            continue;
        }
        delete At->second.Box;
        At = FSections.erase(At);
    }
}

TfrmLabWatch* TfrmLab::WatchCharger(const QString& StationLevel, const QString& ChargerLevel) {
    for (TfrmLabWatch* W : FWatchWindows)
        if (W->StationLevel() == StationLevel && W->ChargerLevel() == ChargerLevel) {
            W->show();
            W->raise();
            return W;
        }
    const TChargerTile* Tile = this->Tile(StationLevel, ChargerLevel);
    const QString Title = Tile ? Tile->Values().Charger + " at " + Tile->Values().Station
                               : ChargerLevel + " at " + StationLevel;
    auto* W = new TfrmLabWatch(*FListener, StationLevel, ChargerLevel, Title, this);
    FWatchWindows.push_back(W);
    connect(W, &QObject::destroyed, this, [this, W] {
        FWatchWindows.erase(std::remove(FWatchWindows.begin(), FWatchWindows.end(), W),
                            FWatchWindows.end());
    });
    W->show();
    return W;
}
