// What the main window keeps between runs and does at start: File -> Recent, the Help menu, the
// remembered layout, opening the port at start and the autostart entry. The logic lives in
// session/ and ui/AboutForm; this is the wiring.
#include "app/MainForm.h"
#include "station/chargerbench.h"

#include "graphfile/xyerror.h"
#include "link/cconsts.h"
#include "link/commun.h"
#include "platform/registry.h"
#include "platform/regularfile.h"
#include "serial/comport.h"
#include "session/autostart.h"
#include "session/filekind.h"
#include "session/layout.h"
#include "ui/AboutForm.h"
#include "ui/GraphForm.h"
#include "ui/MsgForm.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>

#include <stdexcept>
#include <utility>

namespace {

const char RecentFileProperty[] = "recentFile";
const QString MainPlace = QStringLiteral("Main");

// A greyed (missing) recent file cannot be triggered; clicked, it still says that it is gone.
class TMissingFileClicks : public QObject {
public:
    TMissingFileClicks(QMenu* Menu, std::function<void(const QString&)> Chosen)
        : QObject(Menu), FMenu(Menu), FChosen(std::move(Chosen)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FMenu || Event->type() != QEvent::MouseButtonRelease)
            return false;
        QAction* Action = FMenu->actionAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
        if (!Action || Action->isEnabled() || !Action->property(RecentFileProperty).isValid())
            return false;
        const QString FileName = Action->property(RecentFileProperty).toString();
        // Every open menu closes first, as for a chosen item.
        for (QWidget* W = FMenu; W; W = W->parentWidget())
            if (auto* Menu = qobject_cast<QMenu*>(W))
                Menu->hide();
        FChosen(FileName);
        return true;
    }

private:
    QMenu* FMenu;
    std::function<void(const QString&)> FChosen;
};

TWindowShow ShowOf(const QWidget* Window) {
    if (Window->isMinimized())
        return TWindowShow::Minimized;
    if (Window->isMaximized())
        return TWindowShow::Maximized;
    return TWindowShow::Normal;
}

QList<QRect> AvailableScreens() {
    QList<QRect> Screens;
    for (const QScreen* Screen : QGuiApplication::screens())
        Screens << Screen->availableGeometry();
    return Screens;
}

QString SettingsFileName() {
#ifdef _WIN32
    return QString();
#else
    return RegistryFile();
#endif
}

} // namespace

void TfrmMain::BuildSessionMenus() {
    Recent1 = new QMenu(QStringLiteral("Recent"), File1);
    Recent1->setObjectName("Recent1");
    File1->insertMenu(N1, Recent1);
    connect(Recent1, &QMenu::aboutToShow, this, &TfrmMain::UpdateRecentMenu);
    Recent1->installEventFilter(new TMissingFileClicks(
        Recent1, [this](const QString& FileName) { OpenEitherFile(FileName); }));
    ClearRecent1 = new QAction(QStringLiteral("Clear"), this);
    ClearRecent1->setObjectName("ClearRecent1");
    connect(ClearRecent1, &QAction::triggered, this, &TfrmMain::ClearRecent1Click);
    RecentFiles.Load();
    UpdateRecentMenu();

    // No shortcut: F1 means the help pages on every platform, and there are none.
    Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName("Help1");
    About1 = Help1->addAction(QStringLiteral("About Charge Monitor"));
    About1->setObjectName("About1");
    About1->setMenuRole(QAction::AboutRole);
    connect(About1, &QAction::triggered, this, &TfrmMain::About1Click);

    RunAboutDialog = [](TfrmAbout& Dialog) { Dialog.exec(); };
    OpenFolder = [](const QString& Folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
    };
}

void TfrmMain::About1Click() {
    TfrmAbout Dialog(SettingsFileName(), RunLogFolderOf(Options), this);
    Dialog.OpenFolder = [this](const QString& Folder) { OpenFolder(Folder); };
    RunAboutDialog(Dialog);
}

void TfrmMain::UpdateRecentMenu() {
    Recent1->clear();
    const QStringList& Files = RecentFiles.Files();
    for (int I = 0; I < Files.size(); ++I) {
        const QString Shown = QDir::toNativeSeparators(Files[I]);
        // "&" would make a mnemonic of the letter after it.
        QAction* Action = Recent1->addAction(QStringLiteral("&%1 %2").arg(I + 1).arg(
            QString(Shown).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        Action->setProperty(RecentFileProperty, Files[I]);
        if (!QFileInfo::exists(Files[I])) {
            Action->setEnabled(false);
            Action->setToolTip(QStringLiteral("The file is no longer there"));
        }
        connect(Action, &QAction::triggered, this,
                [this, FileName = Files[I]] { OpenEitherFile(FileName); });
    }
    if (!Files.isEmpty())
        Recent1->addSeparator();
    Recent1->addAction(ClearRecent1);
    ClearRecent1->setEnabled(!Files.isEmpty());
}

void TfrmMain::ClearRecent1Click() {
    RecentFiles.Clear();
    RecentFiles.Store();
    UpdateRecentMenu();
}

// A list that cannot be stored is no reason to fail the command: a damaged settings file is
// reported by the display cycle anyway.
void TfrmMain::RememberFile(const QString& FileName) {
    RecentFiles.Add(FileName);
    RecentFiles.Store();
}

void TfrmMain::OpenEitherFile(const QString& FileName) {
    RunCommand([this, FileName] {
        TFileKind Kind = TFileKind::RunLog;
        QString Reason;
        if (!DetectFileKind(FileName, Kind, Reason))
            throw EGraphFileError(CannotOpenFileText(FileName, Reason));
        if (Kind == TFileKind::GraphData)
            OpenGraphFile(FileName);
        else
            LoadRunLog(FileName);
        RememberFile(FileName);
    });
}

QList<QPair<QString, QMdiSubWindow*>> TfrmMain::LayoutChildren() const {
    QList<QPair<QString, QMdiSubWindow*>> Children;
    const QPair<const char*, QWidget*> Named[] = {{"Messages", frmMessages},
                                                  {"CurrentGraph", CurrentGraph},
                                                  {"VoltageGraph", VoltageGraph},
                                                  {"TemperatureGraph", TemperatureGraph}};
    for (const auto& [Name, Form] : Named)
        if (Form)
            if (auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget()))
                Children.append({QLatin1String(Name), Sub});
    return Children;
}

// Before the first show: nothing stored leaves the window as it has always started.
void TfrmMain::RestoreMainPlace() {
    TWindowLayout Layout;
    Layout.Load({MainPlace});
    if (!Layout.Places.contains(MainPlace))
        return;
    const TWindowPlace Place = Layout.Places.value(MainPlace);
    const QRect Fitted = FitOntoScreens(Place.Geometry, AvailableScreens());
    resize(Fitted.size());
    move(Fitted.topLeft());
    if (Place.Show == TWindowShow::Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// The children as they were left, each kept within the frame; a maximized window may reach its
// size only after this, so theirs are fitted onto the frame it is going to have.
void TfrmMain::RestoreChildPlaces() {
    const QList<QPair<QString, QMdiSubWindow*>> Children = LayoutChildren();
    QStringList Names;
    for (const auto& Child : Children)
        Names << Child.first;
    TWindowLayout Layout;
    Layout.Load(Names);
    QRect Frame = MdiArea->viewport()->rect();
    if (isMaximized() && screen())
        Frame = MaximizedFrame(Frame, frameGeometry().size(), screen()->availableGeometry());
    for (const auto& [Name, Sub] : Children) {
        if (!Layout.Places.contains(Name))
            continue;
        const QRect Stored = Layout.Places.value(Name).Geometry;
        Sub->setGeometry(Frame.isEmpty() ? Stored : FitOntoScreens(Stored, {Frame}));
    }
    for (const auto& [Name, Sub] : Children) {
        const TWindowShow Show = Layout.Places.value(Name).Show;
        if (Show == TWindowShow::Minimized)
            Sub->showMinimized();
        else if (Show == TWindowShow::Maximized)
            Sub->showMaximized();
    }
    if (Layout.MessagesPage >= 0 && Layout.MessagesPage < frmMessages->PageControl->count())
        frmMessages->PageControl->setCurrentIndex(Layout.MessagesPage);
}

void TfrmMain::StoreLayout() {
    if (FirstShow)
        return; // never shown: nothing to keep, and the children do not exist
    TWindowLayout Layout;
    // The frame's place (so its title bar is what is kept on the screen) and the inside's size,
    // as move() and resize() take them.
    const bool Maximized = isMaximized();
    const QRect Normal = Maximized ? normalGeometry() : geometry();
    Layout.Places.insert(MainPlace,
                         {QRect(Normal.topLeft() + (pos() - geometry().topLeft()), Normal.size()),
                          Maximized ? TWindowShow::Maximized : TWindowShow::Normal});
    // A child's normal geometry shows only while it is normal: each is made so for a moment,
    // as the window goes away.
    const QList<QPair<QString, QMdiSubWindow*>> Children = LayoutChildren();
    QList<TWindowShow> Shows;
    for (const auto& Child : Children)
        Shows << ShowOf(Child.second);
    for (int I = 0; I < Children.size(); ++I) {
        QMdiSubWindow* Sub = Children[I].second;
        if (Shows[I] != TWindowShow::Normal)
            Sub->showNormal();
        Layout.Places.insert(Children[I].first, {Sub->geometry(), Shows[I]});
    }
    Layout.MessagesPage = frmMessages->PageControl->currentIndex();
    Layout.Store();
}

void TfrmMain::StartSession() {
    const bool PortStored = Bench->AnyPortStored();
    if (!PortStored)
        frmMessages->AddMessage(mkInfo, QString::fromUtf8(FirstStartText));
    if (!PortStored || !Options.Switch(QStringLiteral("OpenPortAtStart")))
        return;
    if (FUnexpectedEnd)
        frmMessages->AddMessage(mkInfo, QStringLiteral("Resuming after an unexpected end: the "
                                                       "port is opened and recording goes on in "
                                                       "a new run file."));
    // As the Open button does, so every port there is opens, and a missing device is waited for
    // when reconnecting is on.
    if (!Bench->AnyPortWanted())
        btnOpenCloseClick();
}

void TfrmMain::ApplyAutostart(const TProgramOptions& Before) {
    const QString Name = QStringLiteral("Autostart");
    const bool On = Options.Switch(Name);
    if (!On && !Before.Switch(Name))
        return; // never touch an entry this program did not make
    QString Error = ::ApplyAutostart(On, QCoreApplication::applicationFilePath());
    if (Error.isEmpty())
        return;
    if (On != Before.Switch(Name)) {
        // The option tells what the entry does: it keeps the value it had, stored as such.
        Options.SetValue(Name, Before.Value(Name));
        Error += On ? QStringLiteral(". The program is not started at login")
                    : QStringLiteral(". The program is still started at login");
        try {
            Options.Store();
        } catch (const std::exception& Failure) {
            Error += QStringLiteral(". ") + QString::fromUtf8(Failure.what());
        }
    }
    throw std::runtime_error(Error.toStdString());
}
