// The main window: MDI frame with toolbar and menus, the link, the display cycle and the
// File commands on graph data files.
#pragma once

#include "chargers/chargerstore.h"
#include "chart/view/viewlink.h"
#include "graphfile/graphfiles.h"
#include "lab/labsettings.h"
#include "options/options.h"
#include "runlog/replay.h"
#include "runsummary/runsummary.h"
#include "session/recentfiles.h"
#include "station/statustext.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include "link/ctypes.h"

#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

class QAction;
class QFileDialog;
class QIODevice;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class TAlarmBar;
class TBench;
class TBenchAlarms;
class TBenchCurves;
class TCharger;
class TCommunicator;
class TfrmAbout;
class TfrmAlarms;
class TfrmBench;
class TfrmExport;
class TfrmChargers;
class TfrmGraph;
class TfrmMessages;
class TfrmOptions;
class TfrmPictureSize;
class TfrmRuns;
struct TPictureSize;
class TInstanceLock;
class TLabLive;
class TMonitorCharts;
class TRunLog;
class TRunUploader;
class TfrmLab;
class TfrmLabSettings;
struct TArchivedRun;
class TxyGraph;

inline constexpr char ApplicationTitle[] = "Charge monitor program";
// Said once at start while no port is stored, so a first start shows how to begin.
inline constexpr char FirstStartText[] =
    "Choose the charger's port in Settings \u2192 Serial Port Settings, then click Open.";

// The text of the general error display: a full stop is added after a last character that
// comes after "." in character order (letters and digits do).
QString ErrorDisplayText(const QString& Message);

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Replaceable so that no test ever waits on a modal window. A dialog runner returns the
    // chosen file name, or an empty string when the user cancelled.
    std::function<QString(QFileDialog& Dialog)> RunFileDialog;
    std::function<void(const QString& Caption, const QString& Text)> ShowError;
    // Runs the options dialog; true when the user confirmed it.
    std::function<bool(TfrmOptions& Dialog)> RunOptionsDialog;
    // Runs the About dialog; shows a folder in the file manager (its links).
    std::function<void(TfrmAbout& Dialog)> RunAboutDialog;
    std::function<void(const QString& Folder)> OpenFolder;

    // Commands.
    void btnOpenCloseClick();
    void btnResetClick();
    void WindowTileClick();
    void WindowCascadeClick();
    void Exit1Click();
    void Serialport1Click();
    void ProgramOptions1Click();
    void OpenGraphData1Click();
    void OpenGraphsAppended1Click();
    void SaveGraphData1Click();
    void OpenRunLog1Click();
    void Runs1Click();
    void ExportGraphData1Click();
    // The run the graphs show (an opened run log, or else charger 1's run being written or the
    // last) as a spreadsheet or a Battery Data Format file, the zoomed span offered; as a PDF.
    void ExportRun1Click();
    void Report1Click();
    void About1Click();
    void ClearRecent1Click();

    // A graph data file or a run log, told apart by its contents, opened as Open Graphs Data or
    // Open Run Log would (File -> Recent, the command line); errors go to the error display.
    void OpenEitherFile(const QString& FileName);
    // charge-monitor FILE, once the window is shown.
    void OpenFromCommandLine(const QString& FileName) { OpenEitherFile(FileName); }
    // Fills File -> Recent, as it is about to show: a missing file is greyed.
    void UpdateRecentMenu();

    // Shows the Runs window (made at its first use) with the run of SelectFile selected once it
    // is listed; none selected for an empty name.
    void ShowRuns(const QString& SelectFile = QString());

    // The display cycle: drains the link's queue into the graphs and the Values table.
    void RefreshDisplay();

    // Gives the run log the options' folder and switch, the link its reconnecting and the
    // display cycle whether a finished charge stays on the graphs.
    void ApplyOptions();

    // Brings the status bar up to date with the links, the run and the file shown.
    void UpdateStatus();

    // Runs a command; an error escaping it goes to the general error display.
    void RunCommand(const std::function<void()>& Command);

    // The image index a toolbar button shows.
    static int ImageIndexOf(const QToolButton* Button);

    QMdiArea* MdiArea = nullptr;
    QStatusBar* StatusBar = nullptr;
    // The status bar's fields, left to right: the port and its line settings, the link's state,
    // its frames a second over the last 10 s, the run being recorded, the file shown. With
    // several chargers the port and rate fields are hidden and the link's field tells every
    // charger's state (or the worst, if they do not fit), its tooltip each one's port, state and
    // rate.
    QLabel* lblPort = nullptr;
    QLabel* lblLink = nullptr;
    QLabel* lblFrameRate = nullptr;
    QLabel* lblRun = nullptr;
    QLabel* lblShownFile = nullptr;
    QMenu* File1 = nullptr;
    QAction* OpenGraphData1 = nullptr;
    QAction* OpenGraphsAppended1 = nullptr;
    QAction* SaveGraphData1 = nullptr;
    QAction* OpenRunLog1 = nullptr;
    QAction* Runs1 = nullptr;
    QAction* ExportGraphData1 = nullptr;
    QAction* ExportRun1 = nullptr;
    QAction* Report1 = nullptr;
    QFileDialog* ReportDialog = nullptr;
    // Runs the Export dialog; true when the user chose Export. Replaceable in tests.
    std::function<bool(TfrmExport& Dialog)> RunExportDialog;
    QMenu* Recent1 = nullptr;
    QAction* ClearRecent1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Port1 = nullptr;
    QAction* PortOpenClose1 = nullptr; // the toolbar's Open/Close, with a shortcut
    QMenu* Settings1 = nullptr;
    QAction* Serialport1 = nullptr;
    QAction* ProgramOptions1 = nullptr;
    QMenu* Window1 = nullptr;
    QAction* ile1 = nullptr;
    QAction* Cascade1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* About1 = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolButton* btnOpenClose = nullptr;
    QToolButton* btnReset = nullptr;
    QFileDialog* OpenGraphDialog = nullptr;
    QFileDialog* SaveGraphDialog = nullptr;
    QFileDialog* OpenRunLogDialog = nullptr;
    QFileDialog* ExportDialog = nullptr;
    QList<QPixmap> ImageList;

    // Charger 1's link and run log, the first charger of the bench once it is loaded at the
    // first show; null before.
    TCommunicator* Communicator = nullptr;
    TRunLog* RunLog = nullptr;
    bool FirstShow = true;
    TfrmMessages* frmMessages = nullptr;
    TfrmGraph* CurrentGraph = nullptr;
    TfrmGraph* VoltageGraph = nullptr;
    TfrmGraph* TemperatureGraph = nullptr;
    // The Runs window while it is open; closing it deletes it.
    QPointer<TfrmRuns> frmRuns;
    QTimer* RefreshTimer = nullptr;
    TProgramOptions Options;
    // Held while the program runs, so that a second program on the same settings knows of it.
    std::unique_ptr<TInstanceLock> InstanceLock;
    // File -> Recent, newest first.
    TRecentFiles RecentFiles;

    // The bench of chargers (station/chargerbench.h), wired to the windows in app/MainBench.cpp:
    // charger 1 first, every charger with its own link, run log, restarts and alarms. Loaded at
    // the first show.
    std::unique_ptr<TBench> Bench;
    const std::vector<std::unique_ptr<TCharger>>& Chargers;
    QAction* Chargers1 = nullptr;     // Settings -> Chargers...
    QAction* N2 = nullptr;            // in the Port menu, above the chargers' own items
    QList<QAction*> ChargerPortItems; // Port menu: Open/Close of each charger, with several
    // Runs the Chargers dialog; replaceable, so that no test waits on a modal window.
    std::function<void(TfrmChargers& Dialog)> RunChargersDialog;
    // Runs the alarm rules' dialog; true when confirmed. Replaceable, as the others.
    std::function<bool(TfrmAlarms& Dialog)> RunAlarmsDialog;
    // The alarm's sound, repeated each display cycle until acknowledged. Replaceable in tests.
    std::function<void()> Beep;

    // Alarms: the bar above the frame (its own tool bar row), what each cycle's alarms are told
    // to, Settings -> Alarms... (with one charger; with several, the Chargers dialog has them).
    TAlarmBar* AlarmBar = nullptr;
    QToolBar* AlarmToolBar = nullptr;
    QAction* Alarms1 = nullptr;
    std::unique_ptr<TBenchAlarms> Alarms;
    void Alarms1Click();
    // Every alarm seen: the sound stops; the bar keeps those still active.
    void AcknowledgeAlarms();
    // Stores a charger's rules and watches it by them from now on.
    void SetChargerAlarms(int Number, const QString& Rules);
    void Chargers1Click();
    // Opens or closes one charger's port (its Port menu item).
    void SwitchCharger(int Number);
    // Adds, removes and renames chargers as the Chargers dialog does, stored at once.
    void AddCharger();
    void RemoveCharger(int Number);
    void RenameCharger(int Number, const QString& Name);
    // Stores a charger's temperature calibration and shows its temperatures by it from now on.
    void CalibrateCharger(int Number, const TTemperatureCalibration& Calibration);
    // Shows or hides a charger's curves in the three graphs.
    void ShowChargerCurves(int Number, bool Shown);
    // Window -> Bench: a tile for each charger, refreshed with the status bar while it is open.
    QAction* Bench1 = nullptr;
    QPointer<TfrmBench> frmBench;
    void Bench1Click();
    // A tile's Show Curves: the charger's curves shown and the graphs brought up.
    void BringCurvesForward(int Number);

    // The View menu and the graph windows' looks (app/MainView.cpp): Save Picture's size dialog
    // and the size chosen last, shared by the three graphs for the session; View -> Link the
    // time axes (the LinkTimeAxes option) and Time of day (TimeOfDay, only where the start of the
    // run the graphs show is known).
    std::function<bool(TfrmPictureSize& Dialog)> RunPictureSizeDialog;
    std::shared_ptr<TPictureSize> PictureSizeChoice;
    QMenu* View1 = nullptr;
    QAction* LinkTimeAxes1 = nullptr;
    QAction* TimeOfDay1 = nullptr;
    void LinkTimeAxes1Click();
    void TimeOfDay1Click();

    // The lab (app/MainLab.cpp), off until Settings -> Lab... names a broker or an archive: each
    // display cycle's chargers published to the broker (LabLive), each run that ends handed to
    // the archive's uploader (LabUploader), the Runs window's Lab source, Window -> Lab.
    QAction* Lab1 = nullptr;       // Settings -> Lab...
    QAction* LabWindow1 = nullptr; // Window -> Lab
    QLabel* lblLab = nullptr;      // the broker's state; hidden while no broker is set
    QPointer<TfrmLab> frmLab;
    // Runs the lab settings' dialog; true when confirmed. Replaceable, as the others.
    std::function<bool(TfrmLabSettings& Dialog)> RunLabSettingsDialog;
    TLabSettings LabSettings; // as last taken up
    std::unique_ptr<TLabLive> LabLive;
    std::unique_ptr<TRunUploader> LabUploader;
    void Lab1Click();
    void LabWindow1Click();
    // The stored lab settings taken up: the publisher, the uploader and the Lab window made anew
    // for what changed; the run-log folder's waiting runs queued.
    void ApplyLabSettings();
    // What the Runs window's Lab source does: the archived run fetched into the graphs (Open)
    // or beside them as a named run (Compare), off the main thread, with progress.
    void OpenLabRun(const TArchivedRun& Run);
    void CompareLabRun(const TArchivedRun& Run, const QString& SeriesName);

protected:
    void showEvent(QShowEvent* Event) override;
    // The bar's width decides whether every charger's state fits.
    void resizeEvent(QResizeEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildDialogs();
    void BuildStatusBar();
    void BuildAlarms();      // app/MainAlarms.cpp
    void BuildExportMenus(); // app/MainExport.cpp
    // The files of the run the graphs show, its first first; throws when they show none.
    QStringList ShownRunFiles() const;
    // A settings file found damaged since the last look goes to the Output log.
    void ReportRegistryNotice();
    // The graphs now show the curves of FileName (until Reset or the next file opened).
    void ShowingFile(const QString& FileName);
    void FormCreate();
    void FormShow();
    QMdiSubWindow* AddChild(QWidget* Child);
    // The graph window of the given file position (0 current, 1 voltage, 2 temperature).
    TfrmGraph* NewGraph(int Index);
    void StartRunLog();
    // The graphs now hold a file's curves: the live samples that come next go into a series of
    // their own, which a restart of the time axis empties alone, and the runs being recorded go
    // on. (Each view, its graph replaced, zooms out.)
    void GraphsReplaced();
    // Shows a sample in the Values table, rows in the order the display cycle writes them.
    void ShowSample(const TChargeSample& s);
    void LoadRunLog(const QString& FileName);
    // The run's curves added to the graphs as series named SeriesName.
    void CompareRun(const QString& FileName, const QString& SeriesName);
    // Opens a graph data file and gives Read a stream of it that reports progress.
    void ReadGraphFile(const QString& FileName, const char* Doing,
                       const std::function<void(QIODevice*)>& Read);
    void SetButtonImage(QToolButton* Button, int Index);
    // The Open/Close button and menu item name what the next click does: "Close" while the
    // port is open or being reopened.
    void UpdatePortCommand();
    // Runs Dialog through RunFileDialog; adds the default suffix to a name typed without one.
    QString ChooseFile(QFileDialog& Dialog);
    // The charts in file order: current, voltage, temperature.
    TGraphSet Graphs() const;

    // What the program keeps between runs and does at start (MainSession.cpp).
    void BuildSessionMenus(); // Help, File -> Recent
    void RememberFile(const QString& FileName);
    void OpenGraphFile(const QString& FileName);
    // The child windows whose place is kept, by name.
    QList<QPair<QString, QMdiSubWindow*>> LayoutChildren() const;
    void RestoreMainPlace();
    void RestoreChildPlaces();
    void StoreLayout();
    // At the end of the first show: how to begin when no port is stored; with the option on,
    // the port opened (told when it resumes after an unexpected end).
    void StartSession();
    // Writes the autostart entry while the option is on (the program may have moved), removes it
    // when the option was turned off. A change that fails leaves the option as it was, stored
    // so, and throws the reason.
    void ApplyAutostart(const TProgramOptions& Before);

    // The bench's wiring to the windows (app/MainBench.cpp).
    void BuildChargersMenu();
    void BuildBenchWindowMenu();
    // The chargers' curves in the graphs, the legend's clicks, the Chargers dialog's columns.
    void StartBench();
    // Menus, value columns and curves after the chargers changed.
    void BenchChanged();
    // A sample as the display cycle plots it: one charger's restart empties its live curve only.
    void PlotSample(TCharger& Charger, const TChargeSample& S);
    // What the display cycle took of each charger, shown: values, runs, the Runs window.
    void ShowCycle();
    void UpdateChargerPortItems();
    // Charger Number's port setup dialog, named for it, the others' ports marked.
    void SetUpPort(int Number);
    // The alarm bar as the chargers' alarms stand, and the sound while one waits.
    void ShowAlarms();
    // Reset: the three graphs clear at once, an opened file's and the compared runs' curves with
    // them, and every charger's time axis restarts.
    void ResetBench();
    // Curves were opened, appended or compared: the live curve is named in the key beside them,
    // and every curve but the live ones takes a colour alike none of the chargers' (each's own
    // and every number's default) nor of another curve.
    void TellCurvesApart();
    class TCurvesAdded;

    // The temperature graph has one unit for all its curves: degrees while every charger is
    // calibrated, else counts. While it holds a file's curves (opened, appended or compared) it
    // keeps the unit it has until it is cleared. The live curves drawn so far are converted when
    // the unit or a calibration changes.
    void ApplyTemperatureUnit();
    bool BenchInCelsius() const;
    // How the display cycle plots Charger's temperatures: counts (null) or the degrees of its
    // calibration, as the temperature graph's unit says.
    const TTemperatureCalibration* LiveCalibration(const TCharger& Charger) const;
    // All three graphs were emptied for live curves: the temperature graph takes the bench's unit.
    void GraphsCleared();

    // The link's field: every charger's state, or the worst where they do not fit.
    void ShowBenchStates();
    void ShowBenchTiles(const std::vector<TChargerStatus>& States);

    // The lab's wiring (app/MainLab.cpp).
    void BuildLab();
    // After each display cycle: every charger published, every run that ended handed over.
    void LabCycle();
    // The Runs window's Lab source set up, once it is made.
    void WireRunsToLab();
    // At the end: the runs being written end and wait in their folder for the next start.
    void CloseLab();
    // Fetches the run into Charts on a thread of its own while the main thread shows progress.
    qint64 FetchLabRun(const TArchivedRun& Run, const char* Doing, TMonitorCharts& Charts,
                       TChargeSample& Last);
    bool FLabApplied = false;
    QString FLabFolder;                    // whose waiting runs the uploader was given
    std::map<int, QString> FLabStates;     // by charger: the state last published
    std::map<int, QDateTime> FLabSince;    // and since when
    std::vector<std::thread> FLabRetiring; // publishers and uploaders let go off the main thread
    QStringList FLabUnfinished;            // runs found unfinished at start

    std::unique_ptr<TBenchCurves> FBenchCurves[3]; // voltage, current, temperature
    QStringList FOptionMessages; // from loading the options, shown once the Output log exists
    QString FShownFile;          // opened into the graphs; empty once cleared
    std::vector<TChargerStatus> FBenchStates; // as last looked at, with several chargers
    bool FFileCurves = false; // a file's curves are in the graphs: the temperature unit stays
    // The calibration each charger's live temperature curve is drawn with, by number.
    std::map<int, TTemperatureCalibration> FTemperaturesDrawnWith;
    bool FUnexpectedEnd = false; // an unfinished run was found at start

    // The View menu and the graph windows' looks (app/MainView.cpp).
    void BuildViewMenu();
    // A new graph window (Index: its file position) takes the main window's picture size dialog
    // and its choice, and joins the time link.
    void SetUpGraphView(TfrmGraph& Form, int Index);
    // The View options as the options say, on the three graphs.
    void ApplyViewOptions();
    // Stores a View option switched in the menu; the menu shows it as stored.
    void SwitchViewOption(const char* Name, bool On);
    TTimeLink FTimeLink; // the three graphs' views: let go before the windows are deleted
    // Whose clock the time axis of the curves shown is: the live run's (of a single charger),
    // a run log's opened, or none known (a graph data file opened or appended). Compared runs
    // leave it as it is; Reset makes it the live run's again.
    enum class TCurvesClock { Live, Run, Unknown };
    TCurvesClock FCurvesClock = TCurvesClock::Live;
    QDateTime FRunClockOrigin; // the local time at 0 s of the run log opened; invalid: unknown
    // The graphs now show the curves of FileName, a run log (its clock from its name and first
    // row) or a graph data file (no clock).
    void ShowingClockOf(const QString& FileName, bool RunLog);
    // The local time at 0 s of the time axis shown; invalid when not known.
    QDateTime ShownTimeOrigin() const;
    // View -> Time of day enabled where the clock is known, and the axes labelled by it.
    void ShowTimeOfDay();
};
