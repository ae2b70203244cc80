// The main window's file commands: Open, Append and Save Graph Data, Open Run Log, Export
// Graph Data as CSV, the Runs window and its Open and Compare; each a long work with its
// progress, the graphs replaced only when the file could be read.
#include "app/MainForm.h"

#include "app/FileWork.h"
#include "chargers/benchcurves.h"
#include "chart/curvekey.h"
#include "chart/xygraph.h"
#include "graphfile/graphfiles.h"
#include "graphfile/pointcsv.h"
#include "graphfile/progressdevice.h"
#include "graphfile/xyerror.h"
#include "platform/regularfile.h"
#include "runlog/replay.h"
#include "runs/runcommands.h"
#include "station/chargerbench.h"
#include "ui/GraphForm.h"
#include "ui/MsgForm.h"
#include "ui/RunMetaEditor.h"
#include "ui/RunsForm.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <stdexcept>

// Tells the curves apart once the command that adds them ends, also when it ends by an error
// after adding some.
class TfrmMain::TCurvesAdded {
public:
    explicit TCurvesAdded(TfrmMain& Form) : FForm(Form) {}
    ~TCurvesAdded() { FForm.TellCurvesApart(); }
    TCurvesAdded(const TCurvesAdded&) = delete;
    TCurvesAdded& operator=(const TCurvesAdded&) = delete;

private:
    TfrmMain& FForm;
};

TGraphSet TfrmMain::Graphs() const {
    return {CurrentGraph->graph, VoltageGraph->graph, TemperatureGraph->graph};
}

namespace {

// Opens a file for a command that reads it; the error names the file and the reason.
void OpenForCommand(QFile& File) {
    QString Reason;
    if (!OpenRegularFile(File, Reason))
        throw EGraphFileError(CannotOpenFileText(File.fileName(), Reason));
}

QString WorkText(const char* Doing, const QString& FileName) {
    return QStringLiteral("%1 %2...").arg(QLatin1String(Doing), QFileInfo(FileName).fileName());
}

// Bytes a save writes for the points: two extended reals each.
constexpr qint64 BytesPerPoint = 20;

// A file as the pictures of the graphs name it: its name and date, a run's start or else when
// the file was last written.
QString PictureSourceOf(const QString& FileName) {
    const QFileInfo Info(FileName);
    QDateTime When = RunStartFromFileName(FileName);
    if (!When.isValid())
        When = Info.lastModified();
    return Info.fileName() + QStringLiteral(", ") +
           When.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Tells the graph windows where their curves come from now (Add: also from there).
void NamePictureSource(std::initializer_list<TfrmGraph*> Forms, const QString& Text, bool Add) {
    for (TfrmGraph* Form : Forms)
        Add ? Form->AddPictureSource(Text) : Form->SetPictureSource(Text);
}

} // namespace

void TfrmMain::GraphsReplaced() {
    for (TfrmGraph* g : {CurrentGraph, VoltageGraph, TemperatureGraph})
        g->FileOpened();
    Bench->GraphsReplaced();
    for (const auto& Curves : FBenchCurves)
        if (Curves)
            Curves->FileOpened();
    FFileCurves = true;
    ApplyTemperatureUnit();
}

void TfrmMain::ReadGraphFile(const QString& FileName, const char* Doing,
                             const std::function<void(QIODevice*)>& Read) {
    QFile file(FileName);
    OpenForCommand(file);
    TFileWork work(this, RefreshTimer, WorkText(Doing, FileName), file.size());
    TProgressDevice stream(file, work.Reporter());
    Read(&stream);
}

void TfrmMain::OpenGraphData1Click() {
    RunCommand([this] {
        const QString name = ChooseFile(*OpenGraphDialog);
        if (name.isEmpty())
            return;
        OpenGraphFile(name);
        RememberFile(name);
    });
}

void TfrmMain::OpenGraphFile(const QString& name) {
    ReadGraphFile(name, "Opening", [this, name](QIODevice* stream) {
        LoadGraphsSafely(stream, Graphs());
        for (TxyGraph* Graph : Graphs())
            NameOpenedCurves(*Graph, QFileInfo(name).completeBaseName());
        GraphsReplaced();
        TellCurvesApart();
        NamePictureSource({CurrentGraph, VoltageGraph, TemperatureGraph}, PictureSourceOf(name),
                          false);
        ShowingClockOf(name, false);
        ShowingFile(name);
    });
}

void TfrmMain::OpenGraphsAppended1Click() {
    RunCommand([this] {
        const QString name = ChooseFile(*OpenGraphDialog);
        if (name.isEmpty())
            return;
        ReadGraphFile(name, "Appending", [this, &name](QIODevice* stream) {
            // What a failing file appended before its failure is told apart as well.
            TCurvesAdded Added(*this);
            AppendGraphs(stream, Graphs(), QFileInfo(name).completeBaseName());
            FFileCurves = true;
            ShowingClockOf(name, false);
            NamePictureSource({CurrentGraph, VoltageGraph, TemperatureGraph},
                              QStringLiteral("with ") + PictureSourceOf(name), true);
        });
        RememberFile(name);
    });
}

void TfrmMain::SaveGraphData1Click() {
    RunCommand([this] {
        const QString name = ChooseFile(*SaveGraphDialog);
        if (name.isEmpty())
            return;
        TFileWork work(this, RefreshTimer, WorkText("Saving", name),
                       PointCount(Graphs()) * BytesPerPoint);
        SaveGraphs(name, Graphs(), work.Reporter());
        RememberFile(name);
    });
}

void TfrmMain::OpenRunLog1Click() {
    RunCommand([this] {
        const QString name = ChooseFile(*OpenRunLogDialog);
        if (name.isEmpty())
            return;
        LoadRunLog(name);
        RememberFile(name);
    });
}

// The run's samples plotted as the display cycle plotted them live, into fresh charts that
// replace the graphs only when the file could be read (a file without one good row is no run:
// empty, header only or nothing but bad lines).
void TfrmMain::LoadRunLog(const QString& FileName) {
    QFile file(FileName);
    OpenForCommand(file);
    TSampleCsvReader reader(file);
    TMonitorCharts charts;
    TChargeSample last{};
    qint64 rows = 0;
    {
        TFileWork work(this, RefreshTimer, WorkText("Opening", FileName), file.size());
        rows = charts.Replay(reader, last, work.Reporter());
    }
    if (rows == 0 && reader.BadLines() > 0)
        throw std::runtime_error(BadLinesMessage(reader, FileName).toStdString());
    if (rows == 0)
        throw std::runtime_error(NoRowsMessage(FileName).toStdString());
    // In degrees where the live curves that come next will be too: the whole bench calibrated,
    // and the run's charger among it. Otherwise the counts the file holds.
    const TTemperatureCalibration Calibration = RunFileCalibration(Bench->Settings(), FileName);
    if (BenchInCelsius() && Calibration.Calibrated()) {
        if (TSeries* Temperatures = charts.Temperature.FindSeries(1))
            ConvertTemperatures(*Temperatures, nullptr, &Calibration);
        SetTemperatureTitle(charts.Temperature, true);
    }
    const TGraphSet fresh = charts.Graphs();
    for (int i = 0; i < 3; ++i) {
        NameOpenedCurves(*fresh[i], QFileInfo(FileName).completeBaseName());
        Graphs()[i]->SwapContents(*fresh[i]);
    }
    for (TfrmGraph* g : {CurrentGraph, VoltageGraph, TemperatureGraph})
        g->PointsShown = false;
    NamePictureSource({CurrentGraph, VoltageGraph, TemperatureGraph}, PictureSourceOf(FileName),
                      false);
    GraphsReplaced();
    TellCurvesApart();
    ShowingClockOf(FileName, true);
    ShowingFile(FileName);
    ShowSample(last);
    if (reader.BadLines() > 0)
        throw std::runtime_error(BadLinesMessage(reader, FileName).toStdString());
}

void TfrmMain::Runs1Click() {
    ShowRuns();
}

void TfrmMain::ShowRuns(const QString& SelectFile) {
    // A window closed but not deleted yet (its deletion waits for the event loop) is done with.
    if (frmRuns && !MdiArea->subWindowList().contains(frmRuns->parentWidget()))
        frmRuns = nullptr;
    if (!frmRuns) {
        frmRuns = new TfrmRuns;
        frmRuns->RunFileDialog = [this](QFileDialog& Dialog) { return RunFileDialog(Dialog); };
        frmRuns->RunCommand = [this](const std::function<void()>& Command) { RunCommand(Command); };
        connect(frmRuns->MetaEditor, &TRunMetaEditor::Saved, this, [this](const QString& File) {
            if (frmMessages)
                frmMessages->RunMeta->Written(File);
        });
        frmRuns->OnOpen = [this](const QString& FileName) {
            LoadRunLog(FileName);
            RememberFile(FileName);
        };
        frmRuns->OnCompare = [this](const QString& FileName, const QString& SeriesName) {
            CompareRun(FileName, SeriesName);
        };
        frmRuns->CurveNames = [this] {
            QStringList Names;
            for (TxyGraph* Graph : Graphs())
                for (int i = 0; i < Graph->NumberOfSeries(); ++i)
                    Names << Graph->SeriesAt(i).SeriesName();
            return Names;
        };
        QMdiSubWindow* Sub = MdiArea->addSubWindow(frmRuns);
        Sub->setAttribute(Qt::WA_DeleteOnClose);
        Sub->setWindowIcon(frmRuns->windowIcon());
        // Wide enough for every column, and within the frame.
        Sub->resize(std::min(1120, MdiArea->width()), std::min(620, MdiArea->height()));
        frmRuns->SetChargers(Bench->Settings());
        frmRuns->SetFolder(RunLogFolderOf(Options));
        if (Bench->Loaded())
            frmRuns->ShowLiveRuns(Bench->LiveRuns());
        WireRunsToLab();
    } else {
        frmRuns->Refresh(); // runs may have come or gone meanwhile
    }
    if (!SelectFile.isEmpty())
        frmRuns->SelectRun(SelectFile);
    auto* Sub = qobject_cast<QMdiSubWindow*>(frmRuns->parentWidget());
    if (Sub) {
        Sub->showNormal();
        MdiArea->setActiveSubWindow(Sub);
    }
    frmRuns->setFocus();
}

void TfrmMain::CompareRun(const QString& FileName, const QString& SeriesName) {
    TFileWork Work(this, RefreshTimer, WorkText("Comparing", FileName), QFileInfo(FileName).size());
    TCurvesAdded Added(*this); // also when bad lines are reported after the good rows
    // A graph in degrees takes the run in degrees, or not at all: one axis, one unit.
    const bool Celsius = ShowsCelsius(*TemperatureGraph->graph);
    const TTemperatureCalibration Calibration = RunFileCalibration(Bench->Settings(), FileName);
    FFileCurves = true;
    AppendRunSeries(FileName, Graphs(), SeriesName, Work.Reporter(),
                    Celsius ? &Calibration : nullptr);
    if (Celsius && !Calibration.Calibrated())
        frmMessages->AddMessage(mkWarning,
                                QStringLiteral("The temperatures of %1 are not drawn: the graph "
                                               "shows \u00B0C, and the run's charger has no "
                                               "calibration.")
                                    .arg(QFileInfo(FileName).fileName()));
    // The first run compared on live graphs names the picture; later ones are compared with it.
    for (TfrmGraph* Form : {CurrentGraph, VoltageGraph, TemperatureGraph})
        Form->AddPictureSource(Form->PictureSource().isEmpty()
                                   ? SeriesName
                                   : QStringLiteral("compared with ") + SeriesName);
}

void TfrmMain::ExportGraphData1Click() {
    RunCommand([this] {
        const QString name = ChooseFile(*ExportDialog);
        if (name.isEmpty())
            return;
        TFileWork work(this, RefreshTimer, WorkText("Exporting", name), PointCount(Graphs()));
        ExportPointsCsv(name, Graphs(), work.Reporter());
    });
}
