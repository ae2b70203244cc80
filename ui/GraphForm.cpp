#include "ui/GraphForm.h"

#include "chart/livegraph.h"
#include "chart/view/view.h"
#include "chart/view/viewstyle.h"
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
#include <QInputDialog>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// Written as SaveWholeFile writes, so that a failed save leaves an older picture as it was.
void SaveFile(const QString& FileName, const TSaveWriter& Write) {
    // Write returns an empty string on success, else the error text. A failure becomes an
    // exception, so the picture writers need not pass a status back.
    const TSaveResult Result = SaveWholeFile(FileName, Write);
    if (!Result.Ok())
        throw std::runtime_error(
            WithDamageNote(CannotCreateFileText(FileName, Result.Reason), Result).toStdString());
}

// The format a picture is saved in: the suffix typed when it names SVG or an image format Qt
// writes, else the format of the name filter chosen.
QByteArray PictureFormat(const QString& FileName, const QString& NameFilter) {
    // Only the last suffix counts, in lower case: "Chart.SVG" gives "svg". For "run.v2" the suffix
    // "v2" names no format, so the chosen filter decides.
    const QByteArray typed = QFileInfo(FileName).suffix().toLower().toLatin1();
    if (typed == "svg" || QImageWriter::supportedImageFormats().contains(typed))
        return typed;
    return FilterSuffix(NameFilter) == QLatin1String("svg") ? "svg" : "png";
}

// A graph file counts a graph's marks in 16 bits.
constexpr int MaxMarks = 65535;

// After the last mark, so that a new caption is drawn over the older ones; the lowest free ID
// from 1 when the last is the largest there is.
std::int32_t FreshMarkId(const TxyGraph& Graph) {
    const std::vector<tMark>& Marks = Graph.Marks();
    if (Marks.empty())
        return 1;
    if (Marks.back().ID < std::numeric_limits<std::int32_t>::max())
        return Marks.back().ID + 1;
    std::int32_t Free = 1;
    for (const tMark& Mark : Marks)
        if (Mark.ID == Free)
            ++Free;
    return Free;
}

// Black on a light plot, white on a dark one.
TColor CaptionColor(const TxyGraph& Graph) {
    const QColor Background = ChartColor(std::uint32_t(Graph.Appearance.BackgroundColor()));
    return Background.lightness() >= 128 ? 0x000000 : 0xFFFFFF;
}

} // namespace

// The picture drawn into the SVG file as vector drawing: curves as paths, labels and title as
// text, the whole title in the file's title however the picture's lines shorten it.
void TfrmGraph::SaveVectorPicture(const QString& FileName, const TPictureExtras& extras, int Dpi) {
    SaveFile(FileName, [&](QIODevice& File) {
        QSvgGenerator svg;
        svg.setOutputDevice(&File);
        svg.setSize(View->PictureSize(extras));
        svg.setViewBox(QRect(QPoint(0, 0), View->PictureSize(extras)));
        svg.setResolution(Dpi);
        svg.setTitle(extras.Title);
        QPainter painter;
        if (!painter.begin(&svg))
            return File.errorString();
        View->PaintShown(painter, extras);
        painter.end();
        return QString();
    });
}

void TfrmGraph::SaveBitmapPicture(const QString& FileName, const QByteArray& Format,
                                  const TPictureExtras& Extras) {
    const QImage picture = View->Picture(Extras);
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
    AskCaption = [this] {
        bool Ok = false;
        const QString Text =
            QInputDialog::getText(this, QStringLiteral("Add graph caption"),
                                  QStringLiteral("Caption:"), QLineEdit::Normal, QString(), &Ok);
        return Ok ? Text : QString();
    };
    RunPictureSizeDialog = [](TfrmPictureSize& Dialog) {
        return Dialog.exec() == QDialog::Accepted;
    };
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
    // As a child widget the view would otherwise be deleted by the QWidget destructor, which runs
    // after the members, FGraphStore among them, are gone.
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
    Addgraphcaption1 = GraphPopUp->addAction(QStringLiteral("Add graph caption"));
    Addgraphcaption1->setObjectName(QStringLiteral("Addgraphcaption1"));
    connect(Addgraphcaption1, &QAction::triggered, this, [this] { Addgraphcaption1Click(); });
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
            [this](const QPoint& at) { GraphPopUpPopup(at)->popup(View->mapToGlobal(at)); });
}

void TfrmGraph::BuildPictureDialog() {
    SavePictureDialog = new QFileDialog(this, QStringLiteral("Save Picture"));
    QuietWhileHidden(*SavePictureDialog);
    SavePictureDialog->setObjectName(QStringLiteral("SavePictureDialog"));
    SavePictureDialog->setAcceptMode(QFileDialog::AcceptSave);
    SavePictureDialog->setNameFilters(
        {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")});
    SavePictureDialog->setDefaultSuffix(QStringLiteral("png"));
    FollowFilterSuffix(*SavePictureDialog);
}

// Values under the mouse read to one decimal more than the axis labels show, with the user's
// decimal separator (as the Values table writes them where the labels have no fixed decimals);
// the time as h:mm:ss to the resolution of the time axis in view.
void TfrmGraph::SetUpReadout() {
    View->ReadoutFormat.XName = QStringLiteral("Time, h:mm:ss");
    View->ReadoutFormat.X = [this](double Seconds, const TReadoutDigits& Digits) {
        if (View->TimeOfDay())
            return TimeOfDayText(View->TimeOrigin(), Seconds, Digits.SecondsDecimals);
        return HoursMinutesSeconds(Seconds, Digits.SecondsDecimals);
    };
    View->ReadoutFormat.Y = [](double Value, const TReadoutDigits& Digits) {
        const QString Point = QLocale().decimalPoint();
        if (Digits.Decimals < 0)
            return FormatGeneralValue(Value, Point).trimmed();
        return ReadoutNumber(Value, Digits.Decimals).replace(QLatin1Char('.'), Point);
    };
}

void TfrmGraph::FormCreate() {
    ClearGraph();
}

void TfrmGraph::ClearGraph() {
    ClearLiveGraph(*graph);
    // Without this reset, a 0 left by FileOpened would make the next point begin another series
    // beside the one just prepared.
    LiveSeries = 1;
    PointsShown = false;
    FPictureSource.clear(); // a new run: what was opened is gone
}

void TfrmGraph::AddPictureSource(const QString& Text) {
    // "a.dat" followed by "b.dat" gives "a.dat; b.dat".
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
    // The new series number is kept, so only the first point after an opened file begins a series
    // and the later ones join it.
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

void TfrmGraph::SetTimeOfDay(const QDateTime& Origin) {
    View->ReadoutFormat.XName =
        Origin.isValid() ? QStringLiteral("Time of day") : QStringLiteral("Time, h:mm:ss");
    View->SetTimeOfDay(Origin.isValid(), Origin.isValid() ? Origin.toMSecsSinceEpoch() : 0);
}

// Inverts the symbols of series 1 and gives every other series the same state.
void TfrmGraph::ShowHidegraphpointsClick() {
    // Read from the curve and not from PointsShown, so the click inverts what series 1 shows now.
    // If series 1 has symbols and series 2 has none, both end up without.
    PointsShown = !graph->GetSeries(1).ShowPoints();
    for (int i = 0; i < graph->NumberOfSeries(); ++i)
        graph->SeriesAt(i).SetShowPoints(PointsShown);
}

QMenu* TfrmGraph::GraphPopUpPopup() {
    FCaptionAt.reset();
    ShowHidegraphpoints->setText(PointsShown ? QStringLiteral("Hide points")
                                             : QStringLiteral("Show points"));
    ZoomOut1->setVisible(View->Zoomed());
    Addgraphcaption1->setEnabled(false);
    return GraphPopUp;
}

// The point is taken now, as the view shows the graph: live points may move the axes before an
// item is chosen.
QMenu* TfrmGraph::GraphPopUpPopup(const QPoint& At) {
    QMenu* Menu = GraphPopUpPopup();
    const TGraphLayout& Layout = View->Layout();
    if (Layout.Valid && Layout.Plot.contains(At)) {
        const TPoint Point{Layout.X.FromPixel(At.x()), Layout.Y.FromPixel(At.y())};
        if (std::isfinite(Point.x) && std::isfinite(Point.y))
            FCaptionAt = Point;
    }
    Addgraphcaption1->setEnabled(FCaptionAt.has_value());
    return Menu;
}

void TfrmGraph::Addgraphcaption1Click() {
    if (!FCaptionAt)
        return;
    const TPoint At = *FCaptionAt;
    const QString Text = AskCaption().trimmed();
    if (Text.isEmpty())
        return;
    RunCommand([&] { AddCaption(At.x, At.y, Text); });
}

// A line from the point to itself: the kind that writes its caption right beside the point.
std::int32_t TfrmGraph::AddCaption(double X, double Y, const QString& Text) {
    if (graph->NumberOfMarks() >= MaxMarks)
        throw std::runtime_error(
            QStringLiteral("A graph holds at most %1 marks").arg(MaxMarks).toStdString());
    const std::int32_t ID = FreshMarkId(*graph);
    graph->Appearance.SetShowMarks(true);
    graph->AddMark(ID, CaptionColor(*graph), true, mkLine, Text, X, Y, X, Y);
    return ID;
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
        TPictureExtras extras = PictureExtras();
        TfrmPictureSize sizes(View->PictureSize(extras), View->logicalDpiX(), format == "svg",
                              *PictureSizeChoice, this);
        if (!RunPictureSizeDialog(sizes))
            return;
        const TPictureSize chosen = sizes.Choice();
        *PictureSizeChoice = chosen;
        if (!chosen.WindowSize)
            extras.Size = chosen.Pixels;
        if (format == "svg")
            SaveVectorPicture(name, extras, chosen.Dpi > 0 ? chosen.Dpi : View->logicalDpiX());
        else
            SaveBitmapPicture(name, format, extras);
    });
}
