// The View menu and the graph windows' looks: pictures at a size, the time axes linked, the
// time of day.
#include "app/MainForm.h"

#include "chargers/charger.h"
#include "chart/view/view.h"
#include "platform/regularfile.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"
#include "runsummary/runsummary.h"
#include "station/chargerbench.h"
#include "ui/GraphForm.h"
#include "ui/PictureSizeForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <cmath>
#include <exception>

namespace {

// The local time at 0 s of a run log's clock: the run's start (its file name) less the time of
// its first row, in the run's first file (a run's later files go on with its clock). Invalid
// for a file the run log did not name, or a first file that cannot be read.
QDateTime RunClockOrigin(const QString& FileName) {
    const TRunFileName Name = ParseRunFileName(FileName);
    if (!Name.Start.isValid())
        return QDateTime();
    const QString First =
        Name.Part <= 1
            ? FileName
            : QFileInfo(FileName).dir().filePath(RunFileName(
                  Name.Charger, Name.Start.toString(QStringLiteral("yyyyMMdd-HHmmss")), 1));
    try {
        QFile File(First);
        QString Reason;
        if (!OpenRegularFile(File, Reason))
            return QDateTime();
        TSampleCsvReader Reader(File);
        TChargeSample Row{};
        if (!Reader.Next(Row) || !std::isfinite(Row.Time) || std::fabs(Row.Time) > 1e10)
            return QDateTime();
        return Name.Start.addMSecs(-qint64(std::llround(Row.Time * 1000.0)));
    } catch (const std::exception&) {
        return QDateTime(); // unreadable: no clock, the file itself opened all the same
    }
}

// Where each graph (by its file position: current, voltage, temperature) reads in a readout
// linked in time: voltage, current, temperature.
constexpr int ReadoutPlace[3] = {1, 0, 2};

} // namespace

void TfrmMain::BuildViewMenu() {
    PictureSizeChoice = std::make_shared<TPictureSize>();
    RunPictureSizeDialog = [](TfrmPictureSize& Dialog) {
        return Dialog.exec() == QDialog::Accepted;
    };
    View1 = menuBar()->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    LinkTimeAxes1 = View1->addAction(QStringLiteral("Link the time axes"));
    LinkTimeAxes1->setObjectName(QStringLiteral("LinkTimeAxes1"));
    LinkTimeAxes1->setCheckable(true);
    connect(LinkTimeAxes1, &QAction::triggered, this, [this] { LinkTimeAxes1Click(); });
    TimeOfDay1 = View1->addAction(QStringLiteral("Time of day"));
    TimeOfDay1->setObjectName(QStringLiteral("TimeOfDay1"));
    TimeOfDay1->setCheckable(true);
    connect(TimeOfDay1, &QAction::triggered, this, [this] { TimeOfDay1Click(); });
    LinkTimeAxes1->setChecked(Options.Switch(QStringLiteral("LinkTimeAxes")));
    TimeOfDay1->setChecked(Options.Switch(QStringLiteral("TimeOfDay")));
}

void TfrmMain::SetUpGraphView(TfrmGraph& Form, int Index) {
    Form.PictureSizeChoice = PictureSizeChoice;
    Form.RunPictureSizeDialog = [this](TfrmPictureSize& Dialog) {
        return RunPictureSizeDialog(Dialog);
    };
    FTimeLink.Add(*Form.View, ReadoutPlace[Index]);
}

void TfrmMain::LinkTimeAxes1Click() {
    SwitchViewOption("LinkTimeAxes", LinkTimeAxes1->isChecked());
}

void TfrmMain::TimeOfDay1Click() {
    SwitchViewOption("TimeOfDay", TimeOfDay1->isChecked());
}

void TfrmMain::SwitchViewOption(const char* Name, bool On) {
    RunCommand([&] {
        TProgramOptions Chosen = Options;
        Chosen.SetValue(QLatin1String(Name), uint32_t(On));
        Chosen.Store();
        Options = Chosen;
    });
    ApplyViewOptions(); // the menu as stored, also when the store failed
}

void TfrmMain::ApplyViewOptions() {
    const bool Linked = Options.Switch(QStringLiteral("LinkTimeAxes"));
    FTimeLink.SetOn(Linked);
    LinkTimeAxes1->setChecked(Linked);
    TimeOfDay1->setChecked(Options.Switch(QStringLiteral("TimeOfDay")));
    ShowTimeOfDay();
}

void TfrmMain::ShowingClockOf(const QString& FileName, bool RunLog) {
    FRunClockOrigin = RunLog ? RunClockOrigin(FileName) : QDateTime();
    FCurvesClock = RunLog ? TCurvesClock::Run : TCurvesClock::Unknown;
    ShowTimeOfDay();
}

QDateTime TfrmMain::ShownTimeOrigin() const {
    switch (FCurvesClock) {
    case TCurvesClock::Run:
        return FRunClockOrigin;
    case TCurvesClock::Unknown:
        return QDateTime();
    case TCurvesClock::Live:
        break;
    }
    // Every charger's curve goes by its own link's clock: one charger's run alone has a start.
    if (!Bench->Loaded() || Bench->Several() || !RunLog)
        return QDateTime();
    const TRunSummary Run = RunLog->Summary();
    if (!Run.Start.isValid())
        return QDateTime();
    // The display's time is the charge's less the shift of Reset.
    const double Shift = Bench->First().LastSample.ResetShift - Run.FirstTime;
    if (!std::isfinite(Shift))
        return QDateTime();
    return Run.Start.addMSecs(qint64(std::llround(Shift * 1000.0)));
}

void TfrmMain::ShowTimeOfDay() {
    if (!VoltageGraph)
        return; // before the first show
    // Cleared by Reset: the live run's clock again.
    if (!FFileCurves && FShownFile.isEmpty())
        FCurvesClock = TCurvesClock::Live;
    const QDateTime Origin = ShownTimeOrigin();
    TimeOfDay1->setEnabled(Origin.isValid());
    const bool On = Origin.isValid() && Options.Switch(QStringLiteral("TimeOfDay"));
    for (TfrmGraph* Graph : {VoltageGraph, CurrentGraph, TemperatureGraph})
        Graph->SetTimeOfDay(On ? Origin : QDateTime());
}
