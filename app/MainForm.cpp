/*
 * Builds the main window and keeps it running: menus, tool bar, dialogs and status fields come in
 * the constructor, the chargers' links and the child windows at the first show. From then on a
 * timer calls RefreshDisplay each second, which has the bench hand its new samples to the graphs
 * and then brings alarms and status up to date. The ticks, and the commands that work on ports,
 * files or options, run through RunCommand, where an exception becomes an error box. Communicator
 * and RunLog are taken from the bench's first charger during the first show, so code that may run
 * earlier tests them or Bench->Loaded().
 */
#include "app/MainForm.h"

#include "app/ToolbarImages.h"
#include "chargers/benchcurves.h"
#include "chargers/charger.h"
#include "labarchive/runuploader.h"
#include "labmqtt/lablive.h"
#include "link/Scale.h"
#include "link/commun.h"
#include "platform/endrequests.h"
#include "platform/instancelock.h"
#include "platform/registry.h"
#include "runlog/runlog.h"
#include "runsummary/runsummary.h"
#include "serial/comport.h"
#include "station/benchalarms.h"
#include "station/chargerbench.h"
#include "station/statustext.h"
#include "ui/GraphForm.h"
#include "ui/MsgForm.h"
#include "ui/OptionsForm.h"
#include "ui/RunMetaEditor.h"
#include "ui/RunsForm.h"
#include "ui/filedialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace {

// Keeps the image number on the button itself, since a QIcon cannot be asked which image it was
// made from. SetButtonImage writes it, ImageIndexOf reads it.
const char ImageIndexProperty[] = "imageIndex";

// Closing a child window only minimizes it, so the windows stay reachable for the whole run.
class TMinimizeOnClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Close)
            return false;
        // Swallowing the event is not enough: a close event starts out accepted, and Qt would go
        // on to close the window. Ignoring it makes Qt leave the window open.
        Event->ignore();
        static_cast<QWidget*>(Watched)->showMinimized();
        return true;
    }
};

void ShowCriticalBox(QWidget* Parent, const QString& Caption, const QString& Text) {
    QMessageBox::critical(Parent, Caption, Text);
}

} // namespace

// Adds a full stop when the last character sorts after '.', as letters and digits do: "Port 3"
// becomes "Port 3.", while a text ending in '.', '!' or ')' stays as it is. The test for empty
// text guards back().
QString ErrorDisplayText(const QString& Message) {
    if (!Message.isEmpty() && Message.back() > QChar('.'))
        return Message + '.';
    return Message;
}

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent),
      Bench(std::make_unique<TBench>([this](uint8_t Kind, const QString& Text) {
          // The bench is made before the message window, which FormShow creates; a message that
          // comes earlier has no window to go to. FormShow therefore collects the problems of Load
          // in lists and shows them afterwards.
          if (frmMessages)
              frmMessages->AddMessage(Kind, Text);
      })),
      Chargers(Bench->List()) {
    setObjectName("frmMain");
    setWindowTitle("State Monitor");
    setWindowIcon(DrawProgramIcon());
    resize(784, 555);
    move(163, 328);

    // Dialogs and the error box are reached through function members, so another function can take
    // their place without a change to the commands.
    RunFileDialog = RunDialogModally;
    ShowError = [this](const QString& Caption, const QString& Text) {
        ShowCriticalBox(this, Caption, Text);
    };
    RunOptionsDialog = [](TfrmOptions& Dialog) { return Dialog.exec() == QDialog::Accepted; };

    MdiArea = new QMdiArea;
    MdiArea->setObjectName("MdiArea");
    setCentralWidget(MdiArea);
    StatusBar = statusBar();
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(true);

    // The order of these calls counts: BuildToolBar takes its icons from ImageList,
    // BuildExportMenus inserts before the separator BuildMenus made, and FormCreate sets up
    // dialogs that BuildDialogs made.
    ImageList = DrawToolbarImages();
    BuildMenus();
    BuildToolBar();
    BuildDialogs();
    BuildStatusBar();
    BuildAlarms();
    BuildExportMenus();
    BuildBenchWindowMenu();
    BuildLab();
    BuildSessionMenus();
    FormCreate();
    RestoreMainPlace();
}

TfrmMain::~TfrmMain() {
    // The runs end (their files synced and closed), the other chargers' first; a link thread may
    // be handing a message to a window: stop them while the windows exist.
    CloseLab();
    // Both point to parts of the first charger. They are cleared before the bench closes, so that
    // a handler called meanwhile finds null in its test, as in UpdateStatus and
    // ReportRegistryNotice.
    Communicator = nullptr;
    RunLog = nullptr;
    Bench->Close();
}

void TfrmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    // Makes one menu item and ties it to a member function of this window. The object name is set
    // apart from the text, so the item can still be found by name when its text changes, as that
    // of PortOpenClose1 does.
    const auto item = [this](QMenu* menu, const char* name, const QString& text,
                             const QKeySequence& keys, void (TfrmMain::*handler)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };

    File1 = bar->addMenu("&File");
    File1->setObjectName("File1");
    OpenGraphData1 = item(File1, "OpenGraphData1", "Open Graphs Data", QKeySequence::Open,
                          &TfrmMain::OpenGraphData1Click);
    OpenGraphsAppended1 = item(File1, "OpenGraphsAppended1", "Append Graph Data",
                               QKeySequence("Ctrl+Shift+O"), &TfrmMain::OpenGraphsAppended1Click);
    OpenRunLog1 = item(File1, "OpenRunLog1", "Open Run Log", {}, &TfrmMain::OpenRunLog1Click);
    Runs1 = item(File1, "Runs1", QString::fromUtf8("Runs\u2026"), QKeySequence("Ctrl+R"),
                 &TfrmMain::Runs1Click);
    SaveGraphData1 = item(File1, "SaveGraphData1", "Save Graph Data", QKeySequence::Save,
                          &TfrmMain::SaveGraphData1Click);
    ExportGraphData1 = item(File1, "ExportGraphData1", "Export Graph Data as CSV", {},
                            &TfrmMain::ExportGraphData1Click);
    // Kept in a member because BuildExportMenus later inserts its items before it, which puts them
    // above Exit.
    N1 = File1->addSeparator();
    N1->setObjectName("N1");
    Exit1 = item(File1, "Exit1", "Exit", QKeySequence("Ctrl+Q"), &TfrmMain::Exit1Click);

    // Ctrl+Return: no standard command of the platforms (Ctrl+P prints, F5 refreshes), so no
    // habit of the user switches the port by accident.
    Port1 = bar->addMenu("&Port");
    Port1->setObjectName("Port1");
    PortOpenClose1 = item(Port1, "PortOpenClose1", "Open", QKeySequence("Ctrl+Return"),
                          &TfrmMain::btnOpenCloseClick);
    // Replaces the single key set by item(). To Qt, Return is the main key and Enter the one on
    // the numeric keypad, so both are needed for either key to work.
    PortOpenClose1->setShortcuts({QKeySequence("Ctrl+Return"), QKeySequence("Ctrl+Enter")});

    Settings1 = bar->addMenu("&Settings");
    Settings1->setObjectName("Settings1");
    Serialport1 =
        item(Settings1, "Serialport1", "Serial Port Settings", {}, &TfrmMain::Serialport1Click);
    ProgramOptions1 =
        item(Settings1, "ProgramOptions1", "Program Options", {}, &TfrmMain::ProgramOptions1Click);
    BuildChargersMenu();
    BuildViewMenu();

    Window1 = bar->addMenu("&Window");
    Window1->setObjectName("Window1");
    ile1 = item(Window1, "ile1", "Tile", QKeySequence("Ctrl+T"), &TfrmMain::WindowTileClick);
    Cascade1 = item(Window1, "Cascade1", "Cascade", QKeySequence("Ctrl+Shift+C"),
                    &TfrmMain::WindowCascadeClick);
}

void TfrmMain::BuildToolBar() {
    ToolBar = addToolBar("Tools");
    ToolBar->setObjectName("ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(ToolbarImageSize, ToolbarImageSize));

    const auto button = [this](const char* name, const QString& caption, const QString& hint,
                               int image) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFixedSize(43, 39);
        // Goes through SetButtonImage rather than setIcon, so that ImageIndexOf knows the image
        // from the start.
        SetButtonImage(b, image);
        ToolBar->addWidget(b);
        return b;
    };

    btnOpenClose = button("btnOpenClose", "Open", "Open the serial port", imgStart);
    btnReset = button("btnReset", "Reset", QString(), imgReset);

    // The open/close button is drawn marked, as the one command that matters most.
    btnOpenClose->setStyleSheet("QToolButton#btnOpenClose { background: palette(highlight); "
                                "color: palette(highlighted-text); border-radius: 3px; }");
    // The same handler as the Port menu's item, so button and menu cannot drift apart;
    // UpdatePortCommand likewise sets the text of both.
    connect(btnOpenClose, &QToolButton::clicked, this, [this] { btnOpenCloseClick(); });
    connect(btnReset, &QToolButton::clicked, this, [this] { btnResetClick(); });
}

void TfrmMain::BuildDialogs() {
    const auto dialog = [this](const char* name, QFileDialog::AcceptMode mode,
                               QFileDialog::FileMode fileMode) {
        auto* d = new QFileDialog(this);
        QuietWhileHidden(*d);
        d->setObjectName(name);
        d->setAcceptMode(mode);
        d->setFileMode(fileMode);
        return d;
    };
    // A typed name of a missing file is accepted: the command reports it.
    OpenGraphDialog = dialog("OpenGraphDialog", QFileDialog::AcceptOpen, QFileDialog::AnyFile);
    SaveGraphDialog = dialog("SaveGraphDialog", QFileDialog::AcceptSave, QFileDialog::AnyFile);
    SaveGraphDialog->setOption(QFileDialog::DontConfirmOverwrite);
    OpenRunLogDialog = dialog("OpenRunLogDialog", QFileDialog::AcceptOpen, QFileDialog::AnyFile);
    OpenRunLogDialog->setDefaultSuffix("csv");
    OpenRunLogDialog->setNameFilters({"Run logs (*.csv)", "All files (*)"});
    ExportDialog = NewSaveDialog(this, "ExportDialog", "csv", "CSV files (*.csv)");
}

void TfrmMain::BuildStatusBar() {
    const auto field = [this](const char* name, const char* accessible) {
        auto* label = new QLabel;
        label->setObjectName(name);
        label->setAccessibleName(accessible);
        // Permanent widgets stand at the right of the bar in the order they are added, and
        // temporary messages do not cover them. The bar becomes the label's owner.
        StatusBar->addPermanentWidget(label);
        return label;
    };
    lblPort = field("lblPort", "Port");
    lblLink = field("lblLink", "Link state");
    lblFrameRate = field("lblFrameRate", "Frame rate");
    lblRun = field("lblRun", "Run being recorded");
    lblShownFile = field("lblShownFile", "File shown");
}

void TfrmMain::FormCreate() {
    // Lets FormShow do its work once only: Qt sends further show events, for instance when a
    // minimized window is restored.
    FirstShow = true;
    const QString here = QDir::currentPath();
    for (QFileDialog* d : {OpenGraphDialog, SaveGraphDialog}) {
        // A name typed without a suffix gets this one: typing cell4 gives cell4.dat.
        d->setDefaultSuffix("dat");
        d->setNameFilter("Graph data (*.dat)");
        d->setDirectory(here);
    }
    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName("RefreshTimer");
    RefreshTimer->setInterval(1000);
    // The tick goes through RunCommand because an exception must not leave a slot and reach Qt's
    // event loop.
    connect(RefreshTimer, &QTimer::timeout, this,
            [this] { RunCommand([this] { RefreshDisplay(); }); });
    RefreshTimer->start();
    CreateScales();
    // No window can show the messages of the loading yet. They wait in the member until FormShow,
    // which adds the calibration problems and shows them all as errors.
    FOptionMessages = Options.Load();
}

void TfrmMain::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    FormShow();
}

void TfrmMain::resizeEvent(QResizeEvent* Event) {
    QMainWindow::resizeEvent(Event);
    // The states are held only while there are several chargers. Whether their full text fits
    // depends on the width of the bar, so the choice is made anew at each resize.
    if (!FBenchStates.empty())
        ShowBenchStates();
}

// Leaving ends the attempts to reopen a lost port at once: none may open it after this.
void TfrmMain::closeEvent(QCloseEvent* Event) {
    // The base class handles the event first. If the event ends up ignored, the window stays open,
    // and its links must keep their attempts to reopen.
    QMainWindow::closeEvent(Event);
    if (Event->isAccepted() && Communicator)
        for (const auto& Charger : Chargers)
            Charger->Link()->SetReconnect(false);
    if (Event->isAccepted())
        StoreLayout();
}

// The first show starts the program proper, and its order matters. The bench is loaded before its
// first link is taken, the message window exists before the first warning is added, and the graphs
// exist before StartRunLog applies the options to them.
void TfrmMain::FormShow() {
    if (!FirstShow)
        return;
    FirstShow = false;
    InstanceLock = std::make_unique<TInstanceLock>();
    // Every charger's link, charger 1's port settings read first.
    QStringList Problems; // a calibration that cannot be read, told with the options' own
    QStringList Warnings;
    Bench->Load(&Problems, &Warnings);
    FOptionMessages += Problems;
    Communicator = Bench->First().Link();
    frmMessages = new TfrmMessages;
    frmMessages->SetLogTimes(Options.Switch(QStringLiteral("LogTimes"))); // from the first line
    frmMessages->RunMeta->RunCommand = [this](const std::function<void()>& Command) {
        RunCommand(Command);
    };
    // Either editor's save shows in the other.
    connect(frmMessages->RunMeta, &TRunMetaEditor::Saved, this, [this](const QString& File) {
        // The Runs window exists only while it is open, hence the test. ShowRuns makes the
        // opposite connection when it creates that window.
        if (frmRuns)
            frmRuns->MetaEditor->Written(File);
    });
    AddChild(frmMessages);
    if (InstanceLock->OtherRunning()) // its ports refuse this program with their busy error
        frmMessages->AddMessage(
            mkWarning,
            QStringLiteral("Another Charge Monitor is running; its chargers' ports are in use."));
    if (!InstanceLock->Refused().isEmpty())
        frmMessages->AddMessage(mkWarning, InstanceLock->Refused());
    connect(Bench.get(), &TBench::PortStateChanged, this, &TfrmMain::UpdatePortCommand);
    connect(Bench.get(), &TBench::PortStateChanged, this, &TfrmMain::UpdateStatus);
    // The link has loaded the settings: tell whether their file had to be set aside.
    ReportRegistryNotice();
    // The index picks the titles and the view setup: 0 current, 1 voltage, 2 temperature. Graphs()
    // lists the graphs in the same order, and LoadRunLog matches charts to graphs by position, so
    // the orders must stay equal.
    CurrentGraph = NewGraph(0);
    VoltageGraph = NewGraph(1);
    TemperatureGraph = NewGraph(2);
    // Tiling moves all the child windows, so it has to come before the stored places are restored.
    WindowTileClick();
    RestoreChildPlaces();
    for (const QString& Warning : Warnings)
        frmMessages->AddMessage(mkWarning, Warning);
    StartBench();
    // The exchange empties the member as the loop takes its messages, so none is shown twice.
    for (const QString& Message : std::exchange(FOptionMessages, {}))
        frmMessages->AddMessage(mkError, Message);
    StartRunLog();
    // Comes after StartRunLog, because that call applies the options to the alarms.
    Alarms->TellProblems(*Bench);
    StartSession();
    UpdateStatus();
}

void TfrmMain::ReportRegistryNotice() {
    const QString Notice = TakeRegistryNotice();
    if (!Notice.isEmpty() && Communicator)
        Communicator->Report(mkError, Notice);
}

void TfrmMain::StartRunLog() {
    QStringList Refused;
    // Asked before StartRunLogs, so that the runs begun by this start cannot be among the
    // unfinished ones.
    const QStringList Unfinished = TRunLog::TakeUnfinished(RunLogFolderOf(Options), &Refused);
    for (const QString& Line : Refused)
        frmMessages->AddMessage(mkWarning, Line);
    FUnexpectedEnd = !Unfinished.isEmpty();
    FLabUnfinished = Unfinished; // for the lab's archive
    for (const QString& Run : Unfinished)
        frmMessages->AddMessage(
            mkInfo,
            QStringLiteral("An unfinished run was found: %1. The Runs window shows it.").arg(Run));
    Bench->StartRunLogs();
    RunLog = Bench->First().RunLog();
    // FormCreate only loaded the options; they take effect here, once the bench, the graphs and
    // the run logs are there.
    ApplyOptions();
    // The latest of them selected, rather than leaving the user to look for the file.
    if (!Unfinished.isEmpty())
        ShowRuns(Unfinished.back());
}

// Called at the start and again whenever the options dialog is accepted, so each step must bear
// being repeated. Windows are tested before use; the Runs window in particular may not be open.
void TfrmMain::ApplyOptions() {
    // Made now, so that on a fresh install the dialog opens where the runs will be.
    QDir().mkpath(RunLogFolderOf(Options));
    OpenRunLogDialog->setDirectory(RunLogFolderOf(Options));
    Bench->ApplyOptions(Options);
    Alarms->ApplyOptions(Options);
    if (frmMessages)
        frmMessages->SetLogTimes(Options.Switch(QStringLiteral("LogTimes")));
    for (TfrmGraph* Graph : {VoltageGraph, CurrentGraph, TemperatureGraph})
        if (Graph)
            Graph->SetTimeAxisHms(Options.Switch(QStringLiteral("TimeAxisHms")));
    ApplyViewOptions();
    if (frmRuns)
        frmRuns->SetFolder(RunLogFolderOf(Options));
    ApplyLabSettings();
}

QMdiSubWindow* TfrmMain::AddChild(QWidget* Child) {
    QMdiSubWindow* sub = MdiArea->addSubWindow(Child);
    // The filter is a child of the window it watches, so Qt deletes the two together. ShowRuns
    // adds its window without this method, which is why the Runs window really closes.
    sub->installEventFilter(new TMinimizeOnClose(sub));
    sub->setWindowIcon(Child->windowIcon());
    sub->show();
    return sub;
}

TfrmGraph* TfrmMain::NewGraph(int Index) {
    auto* form = new TfrmGraph;
    form->setWindowTitle(QString::fromUtf8(MonitorGraphTitles[Index].Caption));
    SetMonitorTitles(*form->graph, Index);
    // The window's picture commands go through the same dialogs and error display.
    form->RunFileDialog = [this](QFileDialog& Dialog) { return RunFileDialog(Dialog); };
    // The hooks look up this window's members when they are called, not now, so a RunFileDialog or
    // ShowError replaced later serves the graph windows too.
    form->RunCommand = [this](const std::function<void()>& Command) { RunCommand(Command); };
    SetUpGraphView(*form, Index);
    // Comes last because AddChild shows the window, which by then has its titles, hooks and view.
    AddChild(form);
    return form;
}

void TfrmMain::SetButtonImage(QToolButton* Button, int Index) {
    Button->setProperty(ImageIndexProperty, Index);
    // With value(), an index that the list does not hold gives an empty icon instead of a failure.
    Button->setIcon(QIcon(ImageList.value(Index)));
}

int TfrmMain::ImageIndexOf(const QToolButton* Button) {
    // A button that never went through SetButtonImage has no such property and reads as 0, the
    // same as the first image.
    return Button->property(ImageIndexProperty).toInt();
}

// Runs a command and turns an exception into an error box. It returns normally after a failure
// too, so lines that follow it in a caller still run. An error need not mean that nothing was
// done: LoadRunLog throws its message about bad lines after the good rows are shown.
void TfrmMain::RunCommand(const std::function<void()>& Command) {
    QString message;
    try {
        Command();
        return;
    } catch (const std::exception& e) {
        // The text is read as UTF-8, which matches the toStdString() the commands use when they
        // throw a QString.
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = "Unexpected error";
    }
    if (TEndRequests::Asked())
        return; // the command was cancelled so that the program ends: no one to tell
    // The message box runs an event loop of its own, so the refresh timer goes on ticking while
    // the box is open.
    ShowError(ApplicationTitle, ErrorDisplayText(message));
}

// An empty result means that no file was chosen; the file commands then return without a message.
QString TfrmMain::ChooseFile(QFileDialog& Dialog) {
    return ChooseFileName(Dialog, RunFileDialog);
}

void TfrmMain::btnOpenCloseClick() {
    RunCommand([this] {
        // One switch for the whole bench: if any port is wanted, the click closes all, and only
        // when none is wanted does it open all. With three chargers and one port wanted, the click
        // closes.
        const bool Open = !Bench->AnyPortWanted();
        Bench->SwitchAll(Open);
        UpdatePortCommand();
        if (!Open)
            RefreshDisplay(); // the last samples recorded and the runs ended now, not in a second
    });
}

// The caption names what the next click will do, not the present state. It must rest on the same
// test as btnOpenCloseClick, or the button would do the opposite of what it says.
void TfrmMain::UpdatePortCommand() {
    const bool wanted = Bench->AnyPortWanted();
    const QString text = wanted ? "Close" : "Open";
    btnOpenClose->setText(text);
    SetButtonImage(btnOpenClose, wanted ? imgClose : imgStart);
    PortOpenClose1->setText(text);
    UpdateChargerPortItems();
}

void TfrmMain::btnResetClick() {
    RunCommand([this] {
        ResetBench();
        // Shows the result of the reset at once instead of at the next tick, up to a second later.
        RefreshDisplay();
    });
}

void TfrmMain::WindowTileClick() {
    MdiArea->tileSubWindows();
}

void TfrmMain::WindowCascadeClick() {
    MdiArea->cascadeSubWindows();
}

void TfrmMain::Exit1Click() {
    // Goes through closeEvent like the window's own close button, so reopening ends and the layout
    // is stored on this way out too.
    close();
}

void TfrmMain::Serialport1Click() {
    RunCommand([this] { SetUpPort(1); }); // reopened when changed
    ReportRegistryNotice();               // the dialog may have read a damaged settings file
    // Runs even when the port setup failed, since RunCommand has caught the error by then; button
    // and status then show what really holds.
    UpdatePortCommand();
    UpdateStatus();
}

void TfrmMain::ProgramOptions1Click() {
    RunCommand([this] {
        TfrmOptions Dialog(Options, this);
        if (!RunOptionsDialog(Dialog))
            return;
        const TProgramOptions Chosen = Dialog.Options();
        // Stored before the running program takes them over: should storing throw, Options still
        // holds the former values and nothing has been applied.
        Chosen.Store();
        // The former options are kept because ApplyAutostart needs them after Options has changed.
        const TProgramOptions Before = std::exchange(Options, Chosen);
        ApplyOptions();
        ApplyAutostart(Before);
    });
    ReportRegistryNotice();
    UpdateStatus();
}

// One display cycle. The timer calls it each second; btnOpenCloseClick after closing and
// btnResetClick call it directly, so it must not count on a full second having passed.
void TfrmMain::RefreshDisplay() {
    if (!Bench->Loaded())
        return; // no tick can come before the first show; kept safe all the same
    TfrmGraph* const graphs[] = {VoltageGraph, CurrentGraph, TemperatureGraph};
    // The two SetPlotting loops enclose the bench's cycle, which may call PlotSample for several
    // chargers. Code that adds points to the graphs in a tick belongs between them.
    for (TfrmGraph* g : graphs)
        g->SetPlotting(false);
    // A restart leaves an opened file's curves, and its name, shown.
    Bench->Cycle([this](TCharger& Charger, const TChargeSample& S) { PlotSample(Charger, S); });
    LabCycle();
    for (TfrmGraph* g : graphs)
        g->SetPlotting(true);
    ShowCycle();
    // The alarms look at the result of the last cycle, so they must come after Bench->Cycle;
    // before it they would judge the tick before.
    Alarms->Handle(Bench->LastCycle());
    ShowAlarms();
    ReportRegistryNotice(); // cheap: a flag, unless a settings file was found damaged
    ShowTimeOfDay();
    UpdateStatus();
}

// Fills the status bar in one of two layouts. A single charger has its own fields for port, link
// and rate; several share the link field. Ticks, port changes and commands all call this, so each
// layout must undo whatever the other one set.
void TfrmMain::UpdateStatus() {
    if (!Bench->Loaded())
        return;
    std::vector<TChargerStatus> States = Bench->LookAtLinks();
    ShowBenchTiles(States);
    if (RunLog)
        lblRun->setText(RunStatusText(RunLog->FileName(), RunLog->Summary().Duration));
    lblShownFile->setText(ShownFileText(FShownFile));
    const bool Several = States.size() > 1;
    lblPort->setHidden(Several);
    lblFrameRate->setHidden(Several);
    if (Several) {
        // The ports and rates are in the tooltip; the field tells each charger by name.
        lblPort->clear();
        lblFrameRate->clear();
        lblLink->setAccessibleName(QStringLiteral("Chargers' link states"));
        // The states move into the member so that resizeEvent can choose the text again without
        // asking the links. States is empty afterwards, so the tiles and the count have to be
        // dealt with above.
        FBenchStates = std::move(States);
        const QString Details = BenchDetailsText(FBenchStates);
        lblLink->setToolTip(Details);
        lblLink->setAccessibleDescription(Details);
        ShowBenchStates();
        return;
    }
    // One charger reads as it always has: its name would only say "Charger 1".
    FBenchStates.clear();
    // front() needs at least one charger on the bench; that holds here as it does for
    // Bench->First().
    const TChargerStatus& One = States.front();
    lblPort->setText(One.Port);
    // With a single charger, a port that failed to open reads as closed here; the other states are
    // passed on unchanged.
    lblLink->setText(
        LinkStatusText(One.State == lsOpenFailed ? lsClosed : One.State, One.Since, One.SilentMs));
    // The name, tooltip and description are set back because the layout for several chargers may
    // have filled them before.
    lblLink->setAccessibleName(QStringLiteral("Link state"));
    lblLink->setToolTip(QString());
    lblLink->setAccessibleDescription(QString());
    lblFrameRate->setText(LineRateText(One.Rate, One.BytesLost));
}

void TfrmMain::ShowBenchStates() {
    // What the other fields and the bar's own spacing and size grip leave.
    constexpr int FieldSpacing = 8, GripRoom = 24;
    // Taken starts at 24 + 8 = 32, and each field not hidden adds its width and 8 more. With
    // fields of 150 and 100 it comes to 32 + 158 + 108 = 298, which leaves 486 of a bar 784 wide
    // for the states.
    int Taken = GripRoom + FieldSpacing;
    for (const QLabel* Label : {lblPort, lblFrameRate, lblRun, lblShownFile, lblLab})
        if (!Label->isHidden())
            Taken += Label->sizeHint().width() + FieldSpacing;
    const QString All = BenchStatesText(FBenchStates);
    const bool Fits =
        lblLink->fontMetrics().horizontalAdvance(All) <= StatusBar->contentsRect().width() - Taken;
    // When the full text is too wide, the field falls back to the worst state; the tooltip set by
    // UpdateStatus still has the details.
    lblLink->setText(Fits ? All : WorstStateText(FBenchStates));
}

// Export and report go by this name: ShownRunFiles takes the file named here, and the recorded run
// when the name is empty.
void TfrmMain::ShowingFile(const QString& FileName) {
    FShownFile = FileName;
    UpdateStatus();
}

// Uses frmMessages without a test, so it may be called only after FormShow has created that
// window. LoadRunLog passes it the last sample of an opened run.
void TfrmMain::ShowSample(const TChargeSample& s) {
    for (TValueRow row : {vrTime, vrError, vrState, vrVoltage, vrTemperature, vrCurrent})
        frmMessages->ShowValue(row, SampleValue(s, row));
}
