// File -> Export Run... and Report...: the run the graphs show handed over as a spreadsheet, a
// Battery Data Format file or a PDF report.
#include "app/MainForm.h"

#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "chart/view/view.h"
#include "lab/labsettings.h"
#include "options/options.h"
#include "report/report.h"
#include "runlog/runlog.h"
#include "runsummary/runsummary.h"
#include "session/filekind.h"
#include "station/chargerbench.h"
#include "ui/ExportForm.h"
#include "ui/GraphForm.h"
#include "ui/filedialog.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <stdexcept>

// Hands the run behind the graphs to other programs, as an export or as a PDF report. Both
// commands start from ShownRunFiles, which gives the files of that run or throws the text the user
// is to read, and both work inside RunCommand, which shows such an error. The export fills a
// request and leaves the questions to its dialog; the report asks for its target first and reads
// the run only then. The items go in before the separator N1, so File1 and N1 must exist when the
// menus are built.
void TfrmMain::BuildExportMenus() {
    ExportRun1 = new QAction(QString::fromUtf8("Export Run\u2026"), this);
    ExportRun1->setObjectName("ExportRun1");
    ExportRun1->setShortcut(QKeySequence("Ctrl+E"));
    Report1 = new QAction(QString::fromUtf8("Report\u2026"), this);
    Report1->setObjectName("Report1");
    File1->insertActions(N1, {ExportRun1, Report1});
    connect(ExportRun1, &QAction::triggered, this, [this] { ExportRun1Click(); });
    connect(Report1, &QAction::triggered, this, [this] { Report1Click(); });
    RunExportDialog = [](TfrmExport& Dialog) { return Dialog.exec() == QDialog::Accepted; };
    ReportDialog = NewSaveDialog(this, "ReportDialog", "pdf", "PDF files (*.pdf)");
}

// An opened file wins over the run being recorded: RunLog is asked only when no file is shown. A
// shown file that is not a run log leaves File empty and ends in the throw, even while a run is
// recorded.
QStringList TfrmMain::ShownRunFiles() const {
    QString File;
    TFileKind Kind = TFileKind::GraphData;
    QString Reason;
    if (!FShownFile.isEmpty() && DetectFileKind(FShownFile, Kind, Reason) &&
        Kind == TFileKind::RunLog)
        File = FShownFile;
    else if (FShownFile.isEmpty() && RunLog)
        File = RunLog->LastFileName();
    if (File.isEmpty())
        throw std::runtime_error(FShownFile.isEmpty()
                                     ? "No run is shown yet: record one, or open a run log"
                                     : "The graphs show a graph data file, not a run");
    // The run's other parts (-2, -3 ...) go with it.
    const QFileInfo Info(File);
    QStringList Siblings;
    // The pattern is wider than one run: for run.csv it also finds run2.csv. So the hits are
    // grouped into runs, and only the group that holds the shown file is returned.
    for (const QString& Name :
         Info.dir().entryList({Info.completeBaseName() + "*.csv"}, QDir::Files, QDir::Name))
        Siblings << Info.dir().filePath(Name);
    for (const QStringList& Parts : GroupRunParts(Siblings))
        if (Parts.contains(Info.filePath()))
            return Parts;
    // Reached when no group holds the path, as for a file with another suffix than .csv. The file
    // then goes alone, so the list is never empty and the callers may use front().
    return {Info.filePath()};
}

void TfrmMain::ExportRun1Click() {
    RunCommand([this] {
        TExportRequest Request;
        Request.Files = ShownRunFiles();
        Request.FirstCharger = Bench->First().Name();
        Request.Calibration = RunFileCalibration(Bench->Settings(), Request.Files.front());
        Request.Folder = QFileInfo(Request.Files.front()).absolutePath();
        // The span the graphs are zoomed to, on the run's own clock.
        const TViewZoom& Zoom = VoltageGraph->View->Zoom();
        // From and To are filled in without a zoom too; HasSpan tells whether they count.
        Request.HasSpan = Zoom.XZoomed;
        Request.From = Zoom.X.Min;
        Request.To = Zoom.X.Max;
        ExportRunWithDialog(Request, RunExportDialog, RunFileDialog, this);
    });
}

void TfrmMain::Report1Click() {
    RunCommand([this] {
        const QStringList Files = ShownRunFiles();
        ReportDialog->setDirectory(QFileInfo(Files.front()).absolutePath());
        ReportDialog->selectFile(QFileInfo(Files.front()).completeBaseName() + ".pdf");
        const QString Target = ChooseFile(*ReportDialog);
        if (Target.isEmpty())
            return;
        // The braces make one run out of all its parts, not one run for each file.
        TReportInput Input =
            ReadReportRuns({Files}, Bench->First().Name(), [this](const QString& File) {
                return RunFileCalibration(Bench->Settings(), File);
            });
        Input.Station = LoadLabSettings().StationName();
        Input.Locale = QLocale::system();
        SaveReport(Input, Target);
    });
}
