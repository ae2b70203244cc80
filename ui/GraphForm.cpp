#include "ui/GraphForm.h"

#include "chart/livegraph.h"
#include "chart/view/view.h"
#include "chart/xygraph.h"
#include "link/cconsts.h"
#include "platform/safesave.h"
#include "ui/MsgForm.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <stdexcept>

namespace {

// Written as SaveWholeFile writes, so that a failed save leaves an older picture as it was.
void SaveFile(const QString& FileName, const TSaveWriter& Write) {
    const TSaveResult Result = SaveWholeFile(FileName, Write);
    if (!Result.Ok())
        throw std::runtime_error(
            WithDamageNote(CannotCreateFileText(FileName, Result.Reason), Result).toStdString());
}

// The format a picture is saved in: the suffix typed when it names SVG or an image format Qt
// writes, else the format of the name filter chosen.
QByteArray PictureFormat(const QString& FileName, const QString& NameFilter) {
    const QByteArray typed = QFileInfo(FileName).suffix().toLower().toLatin1();
    if (typed == "svg" || QImageWriter::supportedImageFormats().contains(typed))
        return typed;
    return FilterSuffix(NameFilter) == QLatin1String("svg") ? "svg" : "png";
}

} // namespace

// The picture drawn into the SVG file as vector drawing, the chart at the view's size: curves as
// paths, labels and title as text.
void TfrmGraph::SaveVectorPicture(const QString& FileName) {
    const TPictureExtras extras = PictureExtras();
    SaveFile(FileName, [&](QIODevice& File) {
        QSvgGenerator svg;
        svg.setOutputDevice(&File);
        svg.setSize(View->PictureSize(extras));
        svg.setViewBox(QRect(QPoint(0, 0), View->PictureSize(extras)));
        svg.setResolution(View->logicalDpiX());
        svg.setTitle(extras.Title);
        QPainter painter;
        if (!painter.begin(&svg))
            return File.errorString();
        View->PaintShown(painter, extras);
        painter.end();
        return QString();
    });
}

void TfrmGraph::SaveBitmapPicture(const QString& FileName, const QByteArray& Format) {
    const QImage picture = View->Picture(PictureExtras());
    SaveFile(FileName, [&](QIODevice& File) {
        QImageWriter writer(&File, Format);
        return writer.write(picture) ? QString() : writer.errorString();
    });
}

TfrmGraph::TfrmGraph(QWidget* parent)
    : QWidget(parent), FGraphStore(std::make_unique<TxyGraph>()), graph(FGraphStore.get()) {
    setObjectName(QStringLiteral("frmGraph"));
    setWindowTitle(QStringLiteral("frmGraph"));
    resize(696, 480);
    ApplyChartSettings();
    View = new TxyGraphView(*graph, this);
    View->setObjectName(QStringLiteral("graph"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View);
    BuildPopup();
    BuildPictureDialog();
    SetUpReadout();
    View->OnLegendClick = [this](std::int32_t Series) {
        return OnLegendClick && OnLegendClick(Series);
    };
    RunFileDialog = RunDialogModally;
    RunCommand = [](const std::function<void()>& Command) {
        try {
            Command();
        } catch (const std::exception& e) {
            qWarning("%s", e.what()); // a window without the main window's error display
        }
    };
    FormCreate();
}

TfrmGraph::~TfrmGraph() {
    delete View; // before the graph it draws
    View = nullptr;
}

void TfrmGraph::ApplyChartSettings() {
    ApplyMonitorLook(*graph);
}

void TfrmGraph::BuildPopup() {
    GraphPopUp = new QMenu(this);
    GraphPopUp->setObjectName(QStringLiteral("GraphPopUp"));
    ShowHidegraphpoints = GraphPopUp->addAction(QStringLiteral("Show/Hide graph points"));
    ShowHidegraphpoints->setObjectName(QStringLiteral("ShowHidegraphpoints"));
    connect(ShowHidegraphpoints, &QAction::triggered, this, [this] { ShowHidegraphpointsClick(); });
    N1 = GraphPopUp->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    // Present but without a handler: choosing it does nothing.
    Addgraphcaption1 = GraphPopUp->addAction(QStringLiteral("Add graph caption"));
    Addgraphcaption1->setObjectName(QStringLiteral("Addgraphcaption1"));
    N2 = GraphPopUp->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    const auto item = [this](const char* Name, const QString& Text, void (TfrmGraph::*Handler)()) {
        QAction* action = GraphPopUp->addAction(Text);
        action->setObjectName(Name);
        connect(action, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
        return action;
    };
    ZoomOut1 = item("ZoomOut1", QStringLiteral("Zoom out"), &TfrmGraph::ZoomOut1Click);
    ZoomOut1->setVisible(false);
    CopyPicture1 =
        item("CopyPicture1", QStringLiteral("Copy Picture"), &TfrmGraph::CopyPicture1Click);
    CopyPicture1->setShortcut(QKeySequence::Copy);
    CopyPicture1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(CopyPicture1); // Ctrl+C in the window copies its picture
    SavePicture1 =
        item("SavePicture1", QStringLiteral("Save Picture\u2026"), &TfrmGraph::SavePicture1Click);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(View, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { GraphPopUpPopup()->popup(View->mapToGlobal(at)); });
}

void TfrmGraph::BuildPictureDialog() {
    SavePictureDialog = new QFileDialog(this, QStringLiteral("Save Picture"));
    SavePictureDialog->setObjectName(QStringLiteral("SavePictureDialog"));
    SavePictureDialog->setAcceptMode(QFileDialog::AcceptSave);
    SavePictureDialog->setNameFilters(
        {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")});
    SavePictureDialog->setDefaultSuffix(QStringLiteral("png"));
    FollowFilterSuffix(*SavePictureDialog);
}

// Values under the mouse read as in the Values table of the messages window, but the time as
// h:mm:ss.
void TfrmGraph::SetUpReadout() {
    View->ReadoutFormat.XName = QStringLiteral("Time, h:mm:ss");
    View->ReadoutFormat.X = HoursMinutesSeconds;
    View->ReadoutFormat.Y = [](double Value) {
        return FormatGeneralValue(Value, QLocale().decimalPoint()).trimmed();
    };
}

void TfrmGraph::FormCreate() {
    ClearGraph();
}

void TfrmGraph::ClearGraph() {
    ClearLiveGraph(*graph);
    LiveSeries = 1;
    PointsShown = false;
    FPictureSource.clear(); // a new run: what was opened is gone
}

void TfrmGraph::AddPictureSource(const QString& Text) {
    FPictureSource = FPictureSource.isEmpty() ? Text : FPictureSource + QStringLiteral("; ") + Text;
}

TPictureExtras TfrmGraph::PictureExtras() const {
    TPictureExtras extras;
    extras.Title = windowTitle();
    if (!FPictureSource.isEmpty())
        extras.Title += QStringLiteral(" \u2014 ") + FPictureSource;
    bool Named = false;
    for (int i = 0; i < graph->NumberOfSeries() && !Named; ++i) {
        const TSeries& Series = graph->SeriesAt(i);
        Named = Series.ShowInLegend() != leNone && Series.ShowSeries() && Series.PointCount() > 0;
    }
    extras.EveryCurveInKey = Named || CurveCount(*graph) > 1;
    return extras;
}

void TfrmGraph::AddPoint(double X, double Y) {
    if (LiveSeries == 0)
        LiveSeries = BeginLiveSeries(*graph);
    AddLivePoint(*graph, X, Y, LiveSeries);
}

void TfrmGraph::RestartLive() {
    const bool LiveAlone =
        graph->NumberOfSeries() == 0 ||
        (graph->NumberOfSeries() == 1 && graph->SeriesAt(0).SeriesNumber() == LiveSeries);
    if (LiveAlone) {
        ClearGraph();
        return;
    }
    if (TSeries* Live = LiveSeries == 0 ? nullptr : graph->FindSeries(LiveSeries))
        Live->ClearPoints();
}

void TfrmGraph::FileOpened() {
    LiveSeries = 0;
}

void TfrmGraph::NameLiveCurve() {
    TSeries* Live = LiveSeries == 0 ? nullptr : graph->FindSeries(LiveSeries);
    if (!Live || Live->ShowInLegend() != leNone || graph->NumberOfSeries() < 2)
        return;
    Live->SetSeriesName(QString::fromLatin1(LiveSeriesName));
    Live->SetShowInLegend(leNameLine);
}

void TfrmGraph::SetPlotting(bool Value) {
    graph->SetPlotting(Value);
}

void TfrmGraph::SetTimeAxisHms(bool Value) {
    View->SetTimeAxisHms(Value);
}

// Inverts the symbols of series 1 and gives every other series the same state.
void TfrmGraph::ShowHidegraphpointsClick() {
    PointsShown = !graph->GetSeries(1).ShowPoints();
    for (int i = 0; i < graph->NumberOfSeries(); ++i)
        graph->SeriesAt(i).SetShowPoints(PointsShown);
}

QMenu* TfrmGraph::GraphPopUpPopup() {
    ShowHidegraphpoints->setText(PointsShown ? QStringLiteral("Hide points")
                                             : QStringLiteral("Show points"));
    ZoomOut1->setVisible(View->Zoomed());
    return GraphPopUp;
}

void TfrmGraph::ZoomOut1Click() {
    View->ZoomOut();
}

void TfrmGraph::CopyPicture1Click() {
    QGuiApplication::clipboard()->setImage(View->Picture(PictureExtras()));
}

void TfrmGraph::SavePicture1Click() {
    RunCommand([this] {
        const QString name = ChooseFileName(*SavePictureDialog, RunFileDialog);
        if (name.isEmpty())
            return;
        const QByteArray format = PictureFormat(name, SavePictureDialog->selectedNameFilter());
        if (format == "svg")
            SaveVectorPicture(name);
        else
            SaveBitmapPicture(name, format);
    });
}
