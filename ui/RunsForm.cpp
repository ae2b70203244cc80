/*
 * Lists runs in one table from two sources, the run files of a folder and a lab archive, and
 * carries out commands on the rows selected. For the folder, Index reports by signals, SetRow()
 * writes the rows of Model, and ShowLiveRuns() brings in the runs being recorded. For the archive,
 * ShowLabPage() asks Lab for a page and LabListed() rebuilds LabModel from it. SetSource() swaps
 * the model beneath the proxy Sorted. FFileItems, FShown and FShownAlarms follow Model's rows,
 * keyed by the run's name. Commands do their work inside RunCommand, which shows what they throw.
 */
#include "ui/RunsForm.h"

#include "labarchive/archivelister.h"
#include "link/cconsts.h"
#include "runlog/runlog.h"
#include "runsummary/summarytext.h"

#include "lab/labsettings.h"
#include "report/report.h"
#include "runexport/runmeta.h"
#include "runs/runcommands.h"
#include "runs/runindex.h"
#include "ui/ExportForm.h"
#include "ui/RunMetaEditor.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Roles of the items: what a column sorts by; on the file column, the size and time of the files
// the row was made from, and the run's name (its first file).
constexpr int SortRole = Qt::UserRole;
constexpr int SizeRole = Qt::UserRole + 1;
constexpr int ModifiedRole = Qt::UserRole + 2;
// The cell's text can carry a count of files, as in "a.csv (2 files)", so the name is read from
// this role and not from the text.
constexpr int NameRole = Qt::UserRole + 3;
// On the file column of an archived run's row: its id.
constexpr int LabIdRole = Qt::UserRole + 4;

// The first date of the date filters, shown as no limit.
const QDate NoDate(2000, 1, 1);

// In the order of the column constants. Model takes the first ColumnCount of them and LabModel
// takes them all, so the archive's own columns have to stay at the end.
const char* const ColumnTitles[TfrmRuns::LabColumnCount] = {
    "Start",   "Charger", "Duration", "Charge, Ah", "Energy, Wh", "Max temperature",
    "Outcome", "Alarms",  "File",     "Station",    "Battery"};

// A figure that overflowed is shown as none, and sorts below every other.
QString FigureText(double Value, int Decimals) {
    return std::isfinite(Value) ? QString::number(Value, 'f', Decimals)
                                : QString::fromLatin1(NoValueText);
}

// A NaN compares as neither less nor greater than any number, which would leave the sorting
// without a fixed order. Minus infinity gives such a figure a definite place; an infinite one is
// put there too.
double FigureKey(double Value) {
    return std::isfinite(Value) ? Value : -std::numeric_limits<double>::infinity();
}

// The file cell of a run: its first file, and how many there are where it went on in files of
// its own.
QString FilesText(const QStringList& Files) {
    // Two files give "a.csv (2 files)" and one gives "a.csv". An empty list gives an empty text,
    // since value(0) allows for it where front() would not.
    return Files.size() > 1 ? QStringLiteral("%1 (%2 files)").arg(Files.front()).arg(Files.size())
                            : Files.value(0);
}

// A charge joined under way counts only from where it was joined.
QString PartTip(const TRunSummary& S) {
    return S.Joined ? QStringLiteral("The recorded part only: the run ") + JoinedText(S) +
                          QStringLiteral(" of the charge.")
                    : QString();
}

// All that the user told of an archived run, for its battery cell.
QString MetaTip(const TRunMeta& Meta) {
    QStringList Lines;
    // Holds pointers into Meta, so the array is of use only while Meta lives, here within the
    // call.
    const std::pair<const char*, const QString*> Fields[] = {{"Battery", &Meta.Battery},
                                                             {"Device under test", &Meta.Device},
                                                             {"Operator", &Meta.Operator},
                                                             {"Notes", &Meta.Notes}};
    for (const auto& [Label, Value] : Fields)
        if (!Value->isEmpty())
            Lines << QStringLiteral("%1: %2").arg(QLatin1String(Label), *Value);
    return Lines.join(QLatin1Char('\n'));
}

// A red mark beside the count of a run's alarms.
QIcon AlarmMark(int Height) {
    // With a text height of 16 the mark is 10 pixels wide, and it never gets smaller than 8. The
    // circle keeps a pixel free on each side for its smoothed edge.
    const int Side = std::max(8, Height - 6);
    QPixmap Mark(Side, Side);
    Mark.fill(Qt::transparent);
    QPainter Painter(&Mark);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xd0, 0x10, 0x10));
    Painter.drawEllipse(QRectF(1, 1, Side - 2, Side - 2));
    return QIcon(Mark);
}

// The tooltip of a run's alarms: one line each (time, rule, text), "and N more" past those
// listed.
QString AlarmsTip(int Alarms, const std::vector<TListedAlarm>& Listed) {
    if (Alarms <= 0)
        return QString();
    QStringList Lines;
    Lines << (Alarms == 1 ? QStringLiteral("1 alarm:") : QStringLiteral("%1 alarms:").arg(Alarms));
    for (const TListedAlarm& A : Listed)
        Lines << QStringLiteral("%1  %2  %3")
                     .arg(A.When.isValid() ? A.When.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                           : QStringLiteral("(no time)"),
                          A.Rule, A.Text);
    // Alarms counts them all while Listed may hold fewer: 12 alarms with 10 listed end in "and 2
    // more".
    if (Alarms > int(Listed.size()))
        Lines << QStringLiteral("and %1 more").arg(Alarms - int(Listed.size()));
    return Lines.join(QLatin1Char('\n'));
}

// The alarms cell: the count, red and bold with its mark, so that the run stands out; empty for
// none.
void ShowAlarms(QStandardItem& Item, int Alarms, const QString& Tip, const QIcon& Mark) {
    const QString Text = Alarms > 0 ? QString::number(Alarms) : QString();
    if (Item.text() != Text)
        Item.setText(Text);
    // Sorted by the number, not the text, where "10" would come before "9"; a run without alarms
    // has an empty text but the key 0.
    Item.setData(Alarms, SortRole);
    Item.setToolTip(Tip);
    QFont Font = Item.font();
    Font.setBold(Alarms > 0);
    Item.setFont(Font);
    // The same item is shown again as its run's count changes, so each look is also taken back for
    // no alarms: an empty brush and icon restore the default.
    Item.setForeground(Alarms > 0 ? QBrush(QColor(0xc0, 0, 0)) : QBrush());
    Item.setIcon(Alarms > 0 ? Mark : QIcon());
    Item.setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

// The order of the steps matters. Model and its header come before SetChargers(), which writes a
// title, and BuildLabFilters() makes Lab and the page actions before UpdateActions() at the end
// reads them.
TfrmRuns::TfrmRuns(QWidget* parent) : QWidget(parent) {
    setObjectName("frmRuns");
    setWindowTitle("Runs");
    resize(900, 360);

    // The dialogs and calls to the desktop below are kept in members, so that each can be replaced
    // without touching the commands that use it.
    RunFileDialog = RunDialogModally;
    // A command reports its failure by throwing. What is derived from std::exception ends here in
    // a message box; anything else passes through.
    RunCommand = [this](const std::function<void()>& Command) {
        try {
            Command();
        } catch (const std::exception& E) {
            QMessageBox::critical(this, windowTitle(), QString::fromUtf8(E.what()));
        }
    };
    Ask = [this](const QString& Question) {
        return QMessageBox::question(this, windowTitle(), Question) == QMessageBox::Yes;
    };
    OpenUrl = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
    MoveToTrash = MoveRunToTrash;
    RunExportDialog = [](TfrmExport& Dialog) { return Dialog.exec() == QDialog::Accepted; };
    AskName = [this](const QString& Current) {
        return QInputDialog::getText(this, QStringLiteral("Rename Run"), QStringLiteral("Name:"),
                                     QLineEdit::Normal, Current);
    };

    Index = new TRunIndex(this);
    connect(Index, &TRunIndex::Listed, this, &TfrmRuns::Listed);
    connect(Index, &TRunIndex::RunReady, this, &TfrmRuns::RunReady);
    connect(Index, &TRunIndex::Finished, this, &TfrmRuns::UpdateHint);
    connect(Index, &TRunIndex::AlarmsCounted, this, &TfrmRuns::AlarmsCounted);

    Model = new QStandardItemModel(0, ColumnCount, this);
    for (int C = 0; C < ColumnCount; ++C)
        Model->setHorizontalHeaderItem(C, new QStandardItem(QString::fromUtf8(ColumnTitles[C])));
    SetChargers(TChargerList()); // the counts, until the chargers are known
    Sorted = new QSortFilterProxyModel(this);
    Sorted->setSourceModel(Model);
    Sorted->setSortRole(SortRole);

    Table = new QTableView;
    Table->setObjectName("Table");
    Table->setAccessibleName(QStringLiteral("Runs"));
    Table->setModel(Sorted);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSortingEnabled(true);
    Table->sortByColumn(colStart, Qt::DescendingOrder);
    Table->verticalHeader()->hide();
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->setContextMenuPolicy(Qt::CustomContextMenu);
    // One line a run, columns as wide as their widest text: measured once, not at each update.
    Table->setWordWrap(false);
    const QFontMetrics Cells(Table->font());
    const QFontMetrics Titles(Table->horizontalHeader()->font());
    // One sample for each column before the file column, in column order. A column added there
    // needs its own sample, since a missing one would be null and leave the column as wide as its
    // title asks.
    const char* const Widest[colFile] = {"2026-12-14 00:00:00",
                                         "Charger 8",
                                         "100:00:00, joined at 0:00:00",
                                         "0000.000",
                                         "00000.00",
                                         "00000.0 counts",
                                         "Charge completed well",
                                         "0000"};
    for (int C = 0; C < colFile; ++C)
        Table->setColumnWidth(
            C, std::max(Cells.horizontalAdvance(QString::fromUtf8(Widest[C])),
                        Titles.horizontalAdvance(Model->horizontalHeaderItem(C)->text()) + 16) +
                   16);
    Table->verticalHeader()->setDefaultSectionSize(Cells.height() + 6);
    FAlarmMark = AlarmMark(Cells.height());

    const auto MakeAction = [this](const char* Name, const QString& Text,
                                   const QList<QKeySequence>& Keys, void (TfrmRuns::*Handler)()) {
        // The handler is a pointer to a member function, called for this window, so that one
        // helper serves all actions.
        auto* A = new QAction(Text, this);
        A->setObjectName(Name);
        A->setShortcuts(Keys);
        // Enter and Delete belong to this window: the main window's children keep theirs.
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(A, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
        // Puts the action on the window itself. The shortcut's reach is judged from the widgets an
        // action belongs to, so the keys work while the focus is anywhere inside this window, not
        // just in the popup menu.
        addAction(A);
        return A;
    };
    Open1 = MakeAction("Open1", "Open", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                       &TfrmRuns::Open1Click);
    Compare1 = MakeAction("Compare1", "Compare", {}, &TfrmRuns::Compare1Click);
    ShowInFolder1 =
        MakeAction("ShowInFolder1", "Show in Folder", {}, &TfrmRuns::ShowInFolder1Click);
    ExportSummary1 =
        MakeAction("ExportSummary1", "Export Summary...", {}, &TfrmRuns::ExportSummary1Click);
    Delete1 = MakeAction("Delete1", "Delete", {QKeySequence::Delete}, &TfrmRuns::Delete1Click);
    Refresh1 = MakeAction("Refresh1", "Refresh", {QKeySequence::Refresh}, &TfrmRuns::Refresh);
    Export1 = MakeAction("Export1", "Export...", {}, &TfrmRuns::Export1Click);
    Report1 = MakeAction("Report1", "Report...", {}, &TfrmRuns::Report1Click);
    Rename1 =
        MakeAction("Rename1", "Rename...", {QKeySequence(Qt::Key_F2)}, &TfrmRuns::Rename1Click);

    RunsPopUp = new QMenu(this);
    RunsPopUp->setObjectName("RunsPopUp");
    RunsPopUp->addActions(
        {Open1, Compare1, ShowInFolder1, Export1, Report1, ExportSummary1, Rename1});
    RunsPopUp->addSeparator();
    RunsPopUp->addAction(Delete1);
    // The position comes in the coordinates of the table's viewport, below the header, so it is
    // the viewport that maps it to the screen.
    connect(Table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { RunsPopUp->popup(Table->viewport()->mapToGlobal(At)); });
    // The first click of the two has selected the row, and Open1Click() works on the selection.
    connect(Table, &QAbstractItemView::doubleClicked, this, [this] { Open1Click(); });

    auto* Buttons = new QHBoxLayout;
    for (QAction* A : {Open1, Compare1, ShowInFolder1, Export1, Report1, ExportSummary1, Rename1,
                       Delete1, Refresh1}) {
        auto* B = new QToolButton;
        // Drops the digit at the end of the action's name: "Open1" gives "btnOpen".
        B->setObjectName(QStringLiteral("btn") + A->objectName().chopped(1));
        B->setDefaultAction(A);
        Buttons->addWidget(B);
        FButtons << B;
    }
    Buttons->addStretch();
    Source = new QComboBox;
    Source->setObjectName("Source");
    Source->setAccessibleName("Source of the runs");
    Source->addItem("Run-log folder", int(srcFolder));
    Source->addItem("Lab archive", int(srcLab));
    Source->hide();
    Buttons->addWidget(Source);
    // Connected once both entries are in. The first entry added changes the current index, which
    // would otherwise call SetSource() while the constructor is still at work.
    connect(Source, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { SetSource(TSource(Source->currentData().toInt())); });
    auto* FilterBar = new QHBoxLayout;
    BuildLabFilters(FilterBar);
    Hint = new QLabel;
    Hint->setObjectName("Hint");
    // The metadata of the run chosen: saved on demand, into the run's side file.
    MetaEditor = new TRunMetaEditor(QStringLiteral("Run"), this);
    // Forwards to the member and does not copy it, so a RunCommand replaced later on this window
    // also serves the editor.
    MetaEditor->RunCommand = [this](const std::function<void()>& Command) { RunCommand(Command); };

    // The table takes what the window gains; the run's metadata below it can be made smaller
    // or put away by its splitter's handle.
    auto* Listing = new QWidget;
    auto* ListingLayout = new QVBoxLayout(Listing);
    ListingLayout->setContentsMargins(0, 0, 0, 0);
    ListingLayout->addWidget(Table, 1);
    ListingLayout->addWidget(Hint);
    auto* Split = new QSplitter(Qt::Vertical, this);
    Split->setObjectName(QStringLiteral("RunsSplitter"));
    Split->setAccessibleName(QStringLiteral("Runs and the run's metadata"));
    Split->addWidget(Listing);
    Split->addWidget(MetaEditor);
    Split->setCollapsible(0, false);
    Split->setStretchFactor(0, 1);
    Split->setStretchFactor(1, 0);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Buttons);
    Layout->addWidget(LabFilters);
    Layout->addWidget(Split, 1);
    setFocusProxy(Table);

    // These connections hold for both sources: SetSource() changes the model beneath Sorted, never
    // the table's own model, so the table keeps this selection model.
    connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmRuns::UpdateActions);
    connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmRuns::ShowMeta);

    ExportDialog = NewSaveDialog(this, "ExportDialog", "csv", "CSV files (*.csv)");
    ReportDialog = NewSaveDialog(this, "ReportDialog", "pdf", "PDF files (*.pdf)");
    UpdateActions();
    ShowMeta();
}

// Makes the archive's side of the window: the lister, its model, the filters and the page buttons.
// The bar stays hidden until SetSource() shows the archive. Each filter gets its first value
// before its signal is connected, so building the bar asks for no listing.
void TfrmRuns::BuildLabFilters(QHBoxLayout* Bar) {
    Lab = new TArchiveLister(this);
    connect(Lab, &TArchiveLister::Listed, this, &TfrmRuns::LabListed);
    connect(Lab, &TArchiveLister::Failed, this, &TfrmRuns::LabFailed);
    LabModel = new QStandardItemModel(0, LabColumnCount, this);
    for (int C = 0; C < LabColumnCount; ++C)
        LabModel->setHorizontalHeaderItem(C, new QStandardItem(QString::fromUtf8(ColumnTitles[C])));

    LabFilters = new QWidget;
    LabFilters->setObjectName("LabFilters");
    Bar->setContentsMargins(0, 0, 0, 0);
    LabFilters->setLayout(Bar);
    const auto Combo = [this, Bar](const char* Name, const QString& Accessible,
                                   const QStringList& Items) {
        auto* Box = new QComboBox;
        Box->setObjectName(Name);
        Box->setAccessibleName(Accessible);
        Box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // LabFilter() reads the items' data, not their texts. The first item stands for no limit
        // and carries an empty string, so its wording can change freely.
        for (int I = 0; I < Items.size(); ++I)
            Box->addItem(Items[I], I == 0 ? QVariant(QString()) : QVariant(Items[I]));
        connect(Box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &TfrmRuns::LabFilterChanged);
        Bar->addWidget(Box);
        return Box;
    };
    const auto Date = [this, Bar](const char* Name, const QString& Label) {
        auto* Title = new QLabel(Label);
        auto* Edit = new QDateEdit;
        Edit->setObjectName(Name);
        Edit->setAccessibleName(Label.chopped(1));
        Edit->setCalendarPopup(true);
        Edit->setDisplayFormat("yyyy-MM-dd");
        Edit->setMinimumDate(NoDate);
        // A date edit shows this text in place of its minimum date. The minimum is NoDate, which
        // LabFilter() turns into an invalid date; that day itself therefore cannot serve as a
        // limit.
        Edit->setSpecialValueText("any day");
        Edit->setDate(NoDate);
        Title->setBuddy(Edit);
        connect(Edit, &QDateEdit::dateChanged, this, &TfrmRuns::LabFilterChanged);
        Bar->addWidget(Title);
        Bar->addWidget(Edit);
        return Edit;
    };
    StationFilter = Combo("StationFilter", "Station", {"All stations"});
    ChargerFilter = Combo("ChargerFilter", "Charger", {"All chargers"});
    FromFilter = Date("FromFilter", "From:");
    ToFilter = Date("ToFilter", "To:");
    OutcomeFilter = Combo("OutcomeFilter", "Outcome", {"Any outcome"});
    AlarmsFilter = Combo("AlarmsFilter", "Alarms", {"With or without alarms"});
    // Here the data are numbers of the enum, the first item's too, because LabFilter() casts them
    // back to it.
    AlarmsFilter->setItemData(0, int(TArchiveFilter::AnyAlarms));
    AlarmsFilter->addItem("With alarms", int(TArchiveFilter::WithAlarms));
    AlarmsFilter->addItem("Without alarms", int(TArchiveFilter::WithoutAlarms));
    Bar->addStretch();
    // No keys of their own: Page Up and Page Down stay the table's.
    const auto Page = [this, Bar](const char* Name, const QString& Text) {
        auto* A = new QAction(Text, this);
        A->setObjectName(Name);
        auto* B = new QToolButton;
        B->setObjectName(QStringLiteral("btn") + QString::fromLatin1(Name).chopped(1));
        B->setDefaultAction(A);
        Bar->addWidget(B);
        return A;
    };
    PreviousPage1 = Page("PreviousPage1", "Previous Page");
    NextPage1 = Page("NextPage1", "Next Page");
    // Going below the first page is no concern here: ShowLabPage() raises a negative offset to 0.
    connect(PreviousPage1, &QAction::triggered, this,
            [this] { ShowLabPage(FLabOffset - LabPageRows); });
    connect(NextPage1, &QAction::triggered, this,
            [this] { ShowLabPage(FLabOffset + LabPageRows); });
    PreviousPage1->setEnabled(false);
    NextPage1->setEnabled(false);
    LabFilters->hide();
}

// Points the window at another archive; an empty name means none. The rows, the runs kept by id
// and the page offset belong to the old archive and go at once. If the folder is shown, the
// listing waits until SetSource() turns to the archive; if the archive was shown and there is none
// now, the folder comes back.
void TfrmRuns::SetLabDatabase(const QString& Database) {
    const QString Trimmed = Database.trimmed();
    if (Trimmed == Lab->Database())
        return;
    Lab->SetDatabase(Trimmed);
    Source->setVisible(!Trimmed.isEmpty());
    LabModel->removeRows(0, LabModel->rowCount());
    FLabRuns.clear();
    FLabOffset = 0;
    if (Trimmed.isEmpty())
        SetSource(srcFolder);
    else if (FSource == srcLab)
        RefreshLab();
}

QString TfrmRuns::LabDatabase() const {
    return Lab->Database();
}

// Switches the table between the folder and the archive. Without an archive a wish for it becomes
// the folder, and the box is set before the early return so that it also goes back to the source
// really shown. The blocker keeps that from calling this method again.
void TfrmRuns::SetSource(TSource Wanted) {
    if (Wanted == srcLab && Lab->Database().isEmpty())
        Wanted = srcFolder;
    {
        const QSignalBlocker Quiet(Source);
        Source->setCurrentIndex(Source->findData(int(Wanted)));
    }
    if (Wanted == FSource)
        return;
    FSource = Wanted;
    const bool InLab = FSource == srcLab;
    Sorted->setSourceModel(InLab ? LabModel : Model);
    if (InLab) {
        // The station beside the start: which bench a run is of comes before its figures.
        QHeaderView* Header = Table->horizontalHeader();
        // moveSection() counts by position on the screen, hence the lookup with visualIndex(). The
        // column numbers of the model do not change, so cells are still found by the column
        // constants.
        Header->moveSection(Header->visualIndex(colStation), 1);
        Table->setColumnWidth(colStation, Table->columnWidth(colCharger));
    }
    LabFilters->setVisible(InLab);
    if (InLab)
        RefreshLab();
    else
        TrySelect();
    // The selection does not carry over from one model to the other, so the actions are judged
    // anew for the rows of this source.
    UpdateActions();
    UpdateHint();
}

// An invalid date or an empty text stands for no limit. Two filters can be compared, which
// LabListed() uses to tell whether a listing still fits the controls.
TArchiveFilter TfrmRuns::LabFilter() const {
    TArchiveFilter F;
    F.Station = StationFilter->currentData().toString();
    F.Charger = ChargerFilter->currentData().toString();
    F.From = FromFilter->date() == NoDate ? QDate() : FromFilter->date();
    F.To = ToFilter->date() == NoDate ? QDate() : ToFilter->date();
    F.Outcome = OutcomeFilter->currentData().toString();
    F.Alarms = TArchiveFilter::TAlarms(AlarmsFilter->currentData().toInt());
    return F;
}

void TfrmRuns::RefreshLab() {
    ShowLabPage(FLabOffset);
}

// Only asks for the page: the rows stay as they are until Lab reports and LabListed() replaces
// them. Does nothing without an archive.
void TfrmRuns::ShowLabPage(qint64 Offset) {
    if (Lab->Database().isEmpty())
        return;
    FLabOffset = std::max<qint64>(0, Offset);
    Lab->List(LabFilter(), FLabOffset, LabPageRows);
    UpdateHint();
}

// FFilling is set while LabListed() refills the boxes, whose changes would otherwise ask for
// another listing each time. A new filter starts at the first page, since the old offset may lie
// past the end of the runs it leaves.
void TfrmRuns::LabFilterChanged() {
    if (!FFilling && FSource == srcLab)
        ShowLabPage(0);
}

// Replaces the names and keeps the first item, the one for no limit. The choice is remembered by
// its data, because the indexes change with the names, and is set again at the end.
void TfrmRuns::FillChoices(QComboBox* Box, const QStringList& Names) {
    const QString Chosen = Box->currentData().toString();
    while (Box->count() > 1)
        Box->removeItem(1);
    for (const QString& Name : Names)
        Box->addItem(Name.isEmpty() ? QStringLiteral("(no name)") : Name, Name);
    // A choice the archive has no runs of now stays chosen.
    if (!Chosen.isEmpty() && Box->findData(Chosen) < 0)
        Box->addItem(Chosen, Chosen);
    Box->setCurrentIndex(std::max(0, Box->findData(Chosen)));
}

void TfrmRuns::LabListed() {
    const TArchivePage& Page = Lab->Page();
    // Runs gone meanwhile: the last page there is now.
    if (Page.Runs.empty() && Page.Offset > 0 && Page.Total > 0) {
        // The offset of the last page that has runs. If a page had 100 rows, 250 runs would give
        // 249 / 100 * 100 = 200; subtracting 1 first keeps 200 runs from giving the empty page at
        // 200.
        ShowLabPage((Page.Total - 1) / LabPageRows * LabPageRows);
        return;
    }
    FFilling = true;
    FillChoices(StationFilter, Lab->Choices().Stations);
    FillChoices(ChargerFilter, Lab->Choices().Chargers);
    FillChoices(OutcomeFilter, Lab->Choices().Outcomes);
    FFilling = false;
    // The filters as set may differ from the listing's (changed while it was at work): the
    // newest listing follows then.
    if (LabFilter() != Lab->Filter()) {
        ShowLabPage(0);
        return;
    }
    // The page is built anew as a whole. FLabRuns keeps its runs by id, and each row carries that
    // id, so SelectedLabRuns() gets from a row back to the full run.
    LabModel->removeRows(0, LabModel->rowCount());
    FLabRuns.clear();
    for (const TArchivedRun& R : Page.Runs) {
        FLabRuns.insert(R.Id, R);
        const TRunSummary& S = R.Summary;
        QString Duration = FormatChargeClock(S.Duration);
        if (S.Joined)
            Duration += QStringLiteral(", ") + JoinedText(S);
        QString Temperature;
        // Runs without samples sort below each finite reading one would meet, yet above the minus
        // infinity that FigureKey() gives a figure that overflowed.
        double TemperatureKey = -1e300;
        if (S.ChargeSamples() > 0) {
            // A run without a finite temperature in degrees shows its counts. Each cell names its
            // unit, since the title of this column in LabModel names none.
            const bool Degrees = std::isfinite(R.MaxCelsius);
            TemperatureKey = Degrees ? R.MaxCelsius : FigureKey(S.TemperatureMax);
            Temperature = Degrees
                              ? CelsiusText(R.MaxCelsius) + QLatin1Char(' ') + CelsiusUnit()
                              : FigureText(S.TemperatureMax, 1) + QLatin1Char(' ') + CountsUnit();
        }
        QString Outcome = S.OutcomeText();
        if (R.Alarms > 0)
            Outcome += R.Alarms == 1 ? QStringLiteral(", 1 alarm")
                                     : QStringLiteral(", %1 alarms").arg(R.Alarms);
        const QString File =
            R.Run > 1 ? QStringLiteral("%1, run %2").arg(R.File).arg(R.Run) : R.File;
        // Texts and Keys are filled by position and must both follow the column constants. The
        // alarms' text is left empty because ShowAlarms() sets it below.
        const QString Texts[LabColumnCount] = {
            S.Start.isValid() ? S.Start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(),
            R.Charger,
            Duration,
            FigureText(S.ChargeIn, 3),
            FigureText(S.EnergyIn, 2),
            Temperature,
            Outcome,
            QString(),
            File,
            R.Station,
            R.Meta.Battery};
        // Figures are kept as numbers so that they sort by value; as text "10.000" would come
        // before "9.000".
        const QVariant Keys[LabColumnCount] = {RunOrderKey(R.File, S.Start),
                                               R.Charger,
                                               FigureKey(S.Duration),
                                               FigureKey(S.ChargeIn),
                                               FigureKey(S.EnergyIn),
                                               TemperatureKey,
                                               Outcome,
                                               R.Alarms,
                                               File,
                                               R.Station,
                                               R.Meta.Battery};
        QList<QStandardItem*> Items;
        for (int C = 0; C < LabColumnCount; ++C) {
            auto* Item = new QStandardItem(Texts[C]);
            Item->setData(Keys[C], SortRole);
            if (C >= colDuration && C <= colTemperature)
                Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Items << Item;
        }
        Items[colFile]->setData(R.Id, LabIdRole);
        Items[colOutcome]->setToolTip(Outcome);
        Items[colBattery]->setToolTip(MetaTip(R.Meta));
        // The archive's events stay in the archive: the count alone.
        ShowAlarms(*Items[colAlarms], R.Alarms,
                   R.Alarms == 1  ? QStringLiteral("1 alarm")
                   : R.Alarms > 1 ? QStringLiteral("%1 alarms").arg(R.Alarms)
                                  : QString(),
                   FAlarmMark);
        Items[colCharge]->setToolTip(PartTip(S));
        Items[colEnergy]->setToolTip(PartTip(S));
        LabModel->appendRow(Items);
    }
    // The rows are new and none is selected, and the page may be the first or the last now, so the
    // commands and the page buttons are set again.
    UpdateActions();
    UpdateHint();
}

// The message is not needed here, as UpdateHint() asks Lab for the problem. The rows of the last
// good listing stay.
void TfrmRuns::LabFailed(const QString&) {
    UpdateActions();
    UpdateHint();
}

std::vector<TArchivedRun> TfrmRuns::SelectedLabRuns() const {
    std::vector<TArchivedRun> Runs;
    if (FSource != srcLab)
        return Runs;
    QModelIndexList Rows = Table->selectionModel()->selectedRows(colFile);
    // The selection comes in no promised order, so it is sorted into the order shown, in which
    // Compare1Click() then hands the runs on.
    std::sort(Rows.begin(), Rows.end(),
              [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
    for (const QModelIndex& I : Rows) {
        // An id that FLabRuns does not hold is passed over, so the result can be shorter than the
        // selection.
        const auto It = FLabRuns.constFind(I.data(LabIdRole).toLongLong());
        if (It != FLabRuns.cend())
            Runs.push_back(*It);
    }
    return Runs;
}

TfrmRuns::~TfrmRuns() = default;

void TfrmRuns::SetFolder(const QString& Folder) {
    if (Folder != FFolder) {
        FFolder = Folder;
        Index->SetFolder(Folder);
        // FFileItems points to items that Model owns, so it is emptied before the rows, and the
        // items with them, are deleted.
        FFileItems.clear();
        FShown.clear();
        FShownAlarms.clear();
        Model->removeRows(0, Model->rowCount());
        ExportDialog->setDirectory(Folder);
        ReportDialog->setDirectory(Folder);
    }
    Refresh();
}

// The folder's index is refreshed even while the archive is shown, so that its rows are up to date
// when the user turns back to it.
void TfrmRuns::Refresh() {
    Index->Refresh();
    if (FSource == srcLab)
        RefreshLab();
}

QString TfrmRuns::PathOf(const QString& Name) const {
    return QDir(FFolder).absoluteFilePath(Name);
}

// The row in Model, not in the table as sorted; -1 when the run has no row. The item is asked each
// time because removing rows shifts the numbers, while the pointer stays good as long as the item
// does.
int TfrmRuns::ModelRow(const QString& Name) const {
    const QStandardItem* File = FFileItems.value(Name);
    return File ? File->row() : -1;
}

// Writes the row of one run, making it if there is none, and keeps FShown and FShownAlarms in
// step. An existing row is changed in place, so its selection survives. Size and Modified are
// those of the files the figures came from; Listed() compares them later to see whether the row is
// still current.
void TfrmRuns::SetRow(const QString& Name, const QStringList& Files, const TRunSummary& S,
                      const QString& Error, qint64 Size, qint64 Modified, int Alarms,
                      const std::vector<TListedAlarm>& Listed) {
    FShown.insert(Name, S);
    FShownAlarms.insert(Name, Alarms);
    const QString AlarmsTipText = AlarmsTip(Alarms, Listed);
    // A run that could not be read still gets a row, with the error in place of its outcome, in
    // the tooltip as well.
    const QString Outcome = Error.isEmpty() ? S.OutcomeText() : "Cannot read: " + Error;
    const QString Charger = RunFileCharger(Name, FFirstChargerName);
    QString Duration = FormatChargeClock(S.Duration);
    if (S.Joined)
        Duration += QStringLiteral(", ") + JoinedText(S);
    const QPair<QString, double> Temperature = TemperatureCell(Name, S);
    const QString Texts[ColumnCount] = {
        S.Start.isValid() ? S.Start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(),
        Charger,
        Duration,
        FigureText(S.ChargeIn, 3),
        FigureText(S.EnergyIn, 2),
        Temperature.first,
        Outcome,
        Alarms > 0 ? QString::number(Alarms) : QString(),
        FilesText(Files)};
    // These match Texts position by position. The file column sorts by the plain name, without the
    // count of files its text may carry.
    const QVariant Keys[ColumnCount] = {RunOrderKey(Name, S.Start),
                                        Charger,
                                        FigureKey(S.Duration),
                                        FigureKey(S.ChargeIn),
                                        FigureKey(S.EnergyIn),
                                        Temperature.second,
                                        Outcome,
                                        Alarms,
                                        Name};
    const QString FilesTip = Files.size() > 1 ? Files.join(QLatin1Char('\n')) : QString();
    int Row = ModelRow(Name);
    if (Row < 0) {
        QList<QStandardItem*> Items;
        for (int C = 0; C < ColumnCount; ++C) {
            auto* Item = new QStandardItem(Texts[C]);
            // Set before the item joins the model, so a new row arrives complete and not cell by
            // cell.
            Item->setData(Keys[C], SortRole);
            if (C >= colDuration && C <= colTemperature)
                Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Items << Item;
        }
        Items[colFile]->setData(Size, SizeRole);
        Items[colFile]->setData(Modified, ModifiedRole);
        Items[colFile]->setData(Name, NameRole);
        Items[colFile]->setToolTip(FilesTip);
        Items[colOutcome]->setToolTip(Outcome);
        Items[colCharge]->setToolTip(PartTip(S));
        Items[colEnergy]->setToolTip(PartTip(S));
        ShowAlarms(*Items[colAlarms], Alarms, AlarmsTipText, FAlarmMark);
        // Model takes ownership of the items with appendRow(); the pointer kept here must be
        // dropped whenever its row is removed.
        FFileItems.insert(Name, Items[colFile]);
        Model->appendRow(Items);
        return;
    }
    for (int C = 0; C < ColumnCount; ++C) {
        QStandardItem* Item = Model->item(Row, C);
        // Each change of an item is signalled to the proxy and the table. A live run is shown
        // again and again with most cells alike, so those are left alone.
        if (Item->text() != Texts[C])
            Item->setText(Texts[C]);
        if (Item->data(SortRole) != Keys[C])
            Item->setData(Keys[C], SortRole);
    }
    Model->item(Row, colFile)->setData(Size, SizeRole);
    Model->item(Row, colFile)->setData(Modified, ModifiedRole);
    Model->item(Row, colFile)->setToolTip(FilesTip);
    Model->item(Row, colOutcome)->setToolTip(Outcome);
    Model->item(Row, colCharge)->setToolTip(PartTip(S));
    Model->item(Row, colEnergy)->setToolTip(PartTip(S));
    ShowAlarms(*Model->item(Row, colAlarms), Alarms, AlarmsTipText, FAlarmMark);
}

// A new listing: rows of files gone go, rows of the index's runs come or change; the rows of
// files being read stay as they were until their summary comes.
void TfrmRuns::Listed() {
    const QSet<QString>& Files = Index->Files();
    // From the bottom up, because removing a row moves the ones below it and would make a loop
    // from the top skip one.
    for (int Row = Model->rowCount() - 1; Row >= 0; --Row) {
        const QString Name = Model->item(Row, colFile)->data(NameRole).toString();
        if (!Files.contains(Name)) {
            FFileItems.remove(Name);
            FShown.remove(Name);
            FShownAlarms.remove(Name);
            Model->removeRow(Row);
        }
    }
    const QHash<QString, TRunEntry>& Entries = Index->Entries();
    for (auto It = Entries.cbegin(); It != Entries.cend(); ++It) {
        const int Row = ModelRow(It.key());
        if (Row >= 0) {
            const QStandardItem* File = Model->item(Row, colFile);
            // A row is left alone when its files have the same size and time, neither the row nor
            // the entry is of a running run, and the alarms' tooltip matches. A row that showed a
            // live run is thus rewritten once the run has ended, and alarms that changed on their
            // own bring an update too.
            if (File->data(SizeRole).toLongLong() == It->Size &&
                File->data(ModifiedRole).toLongLong() == It->Modified &&
                !FShown.value(It.key()).Running && !It->Summary.Running &&
                Model->item(Row, colAlarms)->toolTip() == AlarmsTip(It->Alarms, It->ListedAlarms))
                continue;
        }
        SetRow(It.key(), It->Files(), It->Summary, It->Error, It->Size, It->Modified, It->Alarms,
               It->ListedAlarms);
    }
    UpdateHint();
    TrySelect();
}

void TfrmRuns::RunReady(const QString& Name) {
    // The run may have left the index by now; then no row is written, but the hint is still
    // brought up to date.
    const auto It = Index->Entries().constFind(Name);
    if (It != Index->Entries().cend())
        SetRow(Name, It->Files(), It->Summary, It->Error, It->Size, It->Modified, It->Alarms,
               It->ListedAlarms);
    UpdateHint();
    TrySelect();
}

void TfrmRuns::AlarmsCounted(const QString& Run, int Alarms,
                             const std::vector<TListedAlarm>& Listed) {
    // Ended meanwhile: its summary and alarms come from its files.
    if (!FLiveEvents.contains(Run))
        return;
    // Kept for the next ShowLiveRuns(), which would otherwise write the row without these alarms.
    // The row itself is changed here only if it exists and the index has no entry of its own for
    // the run.
    FLiveAlarms.insert(Run, {Alarms, Listed});
    const int Row = ModelRow(Run);
    if (Row < 0 || Index->Entries().contains(Run))
        return;
    FShownAlarms.insert(Run, Alarms);
    ShowAlarms(*Model->item(Row, colAlarms), Alarms, AlarmsTip(Alarms, Listed), FAlarmMark);
}

// For a single run; an empty name means that none is being recorded and passes on an empty list,
// which ends the runs shown as live.
void TfrmRuns::ShowLiveRun(const QString& FileName, const TRunSummary& Summary) {
    std::vector<std::pair<QString, TRunSummary>> Runs;
    if (!FileName.isEmpty())
        Runs.emplace_back(FileName, Summary);
    ShowLiveRuns(Runs);
}

// Takes all the runs being recorded now, not just the changes: a run missing from Runs counts as
// ended. Those written outside the folder shown are passed over.
void TfrmRuns::ShowLiveRuns(const std::vector<std::pair<QString, TRunSummary>>& Runs) {
    std::vector<std::pair<QString, TRunSummary>> Here; // by name in the folder
    QSet<QString> Names;
    const QString Folder = QDir::cleanPath(QDir(FFolder).absolutePath());
    for (const auto& [FileName, Summary] : Runs) {
        if (FileName.isEmpty() || FFolder.isEmpty())
            continue;
        const QFileInfo Info(FileName);
        // Both sides are absolute and cleaned, so that a folder spelled with a trailing slash or a
        // "." in it still matches.
        if (QDir::cleanPath(Info.absolutePath()) != Folder)
            continue;
        Here.emplace_back(Info.fileName(), Summary);
        Names.insert(Info.fileName());
    }
    // The set is handed over before the refresh, which has to know already which files are live.
    // While the same runs go on, no refresh is made.
    if (Names != Index->LiveFiles()) {
        // The runs that ended are read from their files now; the new ones are summarised live.
        Index->SetLiveFiles(Names);
        Refresh();
    }
    QSet<QString> LiveRuns;
    const int Rows = Model->rowCount();
    for (const auto& [Name, Summary] : Here) {
        TRunSummary S = Summary;
        S.Running = true;
        // The run may have gone on from files before this one: its row is theirs.
        const QString Run = Index->RunOf(Name);
        LiveRuns.insert(Run);
        // Its alarms are counted again off this thread when its events files have changed.
        QStringList Paths;
        // The total size and the newest time of the run's events files stand for their content:
        // files of 1200 and 300 bytes give 1500 and the later time. This is cheap enough for each
        // update, while the counting itself is left to Index.
        QPair<qint64, qint64> Events(0, 0);
        for (const QString& File : Index->FilesOf(Run)) {
            Paths << PathOf(File);
            const QFileInfo Info(AlarmEventsFileOf(Paths.back()));
            if (Info.isFile()) {
                Events.first += Info.size();
                Events.second = std::max(Events.second, Info.lastModified().toMSecsSinceEpoch());
            }
        }
        // A run not known yet compares as (0, 0). Without events files it gives the same pair, so
        // nothing is counted or remembered until the first of them appears.
        if (FLiveEvents.value(Run) != Events) {
            FLiveEvents.insert(Run, Events);
            Index->CountAlarms(Run, Paths);
        }
        // The size -1 and time 0 passed below match no file on disk, so Listed() never takes this
        // row for current. Until the first count has come there are no alarms to pass.
        const auto Counted = FLiveAlarms.constFind(Run);
        if (Counted != FLiveAlarms.cend())
            SetRow(Run, Index->FilesOf(Run), S, QString(), -1, 0, Counted->first, Counted->second);
        else
            SetRow(Run, Index->FilesOf(Run), S, QString(), -1, 0);
    }
    // keys() gives a list of its own, so entries can be removed from the hash inside the loop.
    for (const QString& Run : FLiveEvents.keys())
        if (!LiveRuns.contains(Run)) {
            FLiveEvents.remove(Run);
            FLiveAlarms.remove(Run);
        }
    if (Here.empty())
        return;
    // The hint holds the number of runs, so it changes only when a new run got its row.
    if (Model->rowCount() != Rows)
        UpdateHint();
    TrySelect();
}

// The charger's name is worked out from the file's name and this one, so the cells are rewritten
// without reading a run again. The rows used are Model's, which stay put even when a new key moves
// a run in the sorted table.
void TfrmRuns::SetFirstChargerName(const QString& Name) {
    if (Name == FFirstChargerName)
        return;
    FFirstChargerName = Name;
    for (auto It = FFileItems.cbegin(); It != FFileItems.cend(); ++It) {
        QStandardItem* Item = Model->item(It.value()->row(), colCharger);
        const QString Charger = RunFileCharger(It.key(), FFirstChargerName);
        if (Item->text() != Charger) {
            Item->setText(Charger);
            Item->setData(Charger, SortRole);
        }
    }
}

// Whether a temperature needs its unit depends on the title, and the title on all chargers
// together, so the title and each cell are worked out again. The figures come from FShown; no file
// is read.
void TfrmRuns::SetChargers(const TChargerList& Chargers) {
    FChargers = Chargers;
    const QString Unit = TemperatureUnit();
    QString Title = QString::fromUtf8(ColumnTitles[colTemperature]);
    if (!Unit.isEmpty())
        Title += QStringLiteral(", ") + Unit;
    Model->horizontalHeaderItem(colTemperature)->setText(Title);
    for (auto It = FFileItems.cbegin(); It != FFileItems.cend(); ++It) {
        QStandardItem* Item = Model->item(It.value()->row(), colTemperature);
        const QPair<QString, double> Cell = TemperatureCell(It.key(), FShown.value(It.key()));
        if (Item->text() != Cell.first)
            Item->setText(Cell.first);
        if (Item->data(SortRole) != QVariant(Cell.second))
            Item->setData(Cell.second, SortRole);
    }
}

// The one unit of the column, or empty when it is mixed. With two chargers, both calibrated give
// degrees, neither gives counts, and one of the two gives an empty text, so that each cell names
// its own.
QString TfrmRuns::TemperatureUnit() const {
    qsizetype Calibrated = 0;
    for (const TChargerSettings& Charger : FChargers)
        Calibrated += Charger.Calibration.Calibrated() ? 1 : 0;
    // Tested first because of an empty list, where 0 calibrated of 0 chargers would otherwise
    // count as all and give degrees.
    if (Calibrated == 0)
        return CountsUnit();
    return Calibrated == qsizetype(FChargers.size()) ? CelsiusUnit() : QString();
}

// Gives the cell's text and its sort key. A run without samples has an empty text and a key below
// any reading one would meet.
QPair<QString, double> TfrmRuns::TemperatureCell(const QString& Name,
                                                 const TRunSummary& Summary) const {
    if (Summary.ChargeSamples() == 0)
        return {QString(), -1e300};
    // A run of no charger of the bench now (or whose top reading gives no temperature) keeps its
    // counts, saying so under a title of degrees.
    const double Celsius = RunMaxCelsius(Summary, RunFileCalibration(FChargers, Name));
    const bool Degrees = !std::isnan(Celsius);
    const double Value = Degrees ? Celsius : Summary.TemperatureMax;
    if (!std::isfinite(Value))
        return {QString::fromLatin1(NoValueText), FigureKey(Value)};
    const QString Unit = Degrees ? CelsiusUnit() : CountsUnit();
    QString Text = QString::number(Value, 'f', 1);
    // Under a title in degrees a run without a calibration reads "341.0 counts", while the others
    // show the bare number. In a mixed column the title's unit is empty, so each cell gets its
    // own.
    if (Unit != TemperatureUnit())
        Text += QLatin1Char(' ') + Unit;
    return {Text, Value};
}

// The row may not exist yet, so the name is kept until TrySelect() finds it. A later call replaces
// a name still waiting.
void TfrmRuns::SelectRun(const QString& FileName) {
    FSelectWanted = QFileInfo(FileName).fileName();
    TrySelect();
}

// Called wherever rows may have come, and does nothing until the wanted one is there.
void TfrmRuns::TrySelect() {
    if (FSelectWanted.isEmpty() || FSource != srcFolder)
        return;
    // RunOf() leads from any file of a run to the run's name, so a later file of it selects the
    // same row.
    const int Row = ModelRow(Index->RunOf(FSelectWanted));
    if (Row < 0)
        return;
    // Forgotten once found, so that later updates do not pull the selection away from what the
    // user chooses next.
    FSelectWanted.clear();
    const QModelIndex At = Sorted->mapFromSource(Model->index(Row, 0));
    Table->selectionModel()->setCurrentIndex(At, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    Table->scrollTo(At);
}

void TfrmRuns::UpdateHint() {
    QString Text;
    if (FSource == srcLab) {
        // The order of the tests decides what is said: a problem comes first, and the listing is
        // announced only while there are no rows, so turning a page keeps the old range on show.
        // An offset of 100 with 100 runs of 250 reads as 101 to 200 of 250.
        const TArchivePage& Page = Lab->Page();
        if (!Lab->Problem().isEmpty())
            Text = QStringLiteral("The lab's archive cannot be listed: ") + Lab->Problem();
        else if (Lab->Busy() && LabModel->rowCount() == 0)
            Text = QString::fromUtf8("Listing the lab's runs\u2026");
        else if (Page.Total == 0)
            Text = Lab->Filter() == TArchiveFilter()
                       ? QStringLiteral("No runs in the lab's archive")
                       : QStringLiteral("No runs of these filters");
        else
            Text = QString::fromUtf8("Runs %1\u2013%2 of %3")
                       .arg(Page.Offset + 1)
                       .arg(Page.Offset + qint64(Page.Runs.size()))
                       .arg(Page.Total);
        Hint->setText(Text);
        return;
    }
    if (Index->Pending() > 0) {
        // Counts the run being read, not those done: with 10 to read and 3 pending, 7 are done and
        // the 8th is under way.
        const int Reading = std::min(Index->ToRead() - Index->Pending() + 1, Index->ToRead());
        Text = QString::fromUtf8("Reading %1 of %2 runs\u2026").arg(Reading).arg(Index->ToRead());
    } else {
        const int N = Model->rowCount();
        Text = N == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(N);
    }
    if (!Index->IndexProblem().isEmpty())
        Text += QStringLiteral(". ") + Index->IndexProblem();
    Hint->setText(Text);
}

// Sets each command by the number of rows selected and by the source, and the page buttons by the
// page last listed.
void TfrmRuns::UpdateActions() {
    const int N = int(Table->selectionModel()->selectedRows().size());
    const bool InLab = FSource == srcLab;
    Open1->setEnabled(N == 1);
    Compare1->setEnabled(N > 0);
    // The archive's runs are no files of this machine's.
    for (QAction* A : {Export1, Rename1})
        A->setEnabled(N == 1 && !InLab);
    for (QAction* A : {Report1, ExportSummary1, Delete1})
        A->setEnabled(N > 0 && !InLab);
    ShowInFolder1->setEnabled(!InLab);
    const TArchivePage& Page = Lab->Page();
    PreviousPage1->setEnabled(InLab && Page.Offset > 0);
    // There is a next page while runs remain after this one: offset 200 with 50 runs of 250
    // reaches the total, so the button is off.
    NextPage1->setEnabled(InLab && Page.Offset + qint64(Page.Runs.size()) < Page.Total);
}

// Full paths of the first file of each run selected, in the order shown. Empty while the archive
// is shown, which is what makes the commands for files do nothing there.
QStringList TfrmRuns::SelectedFiles() const {
    if (FSource != srcFolder)
        return {};
    QModelIndexList Rows = Table->selectionModel()->selectedRows(colFile);
    std::sort(Rows.begin(), Rows.end(),
              [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
    QStringList Files;
    for (const QModelIndex& I : Rows)
        Files << PathOf(I.data(NameRole).toString());
    return Files;
}

int TfrmRuns::RowCount() const {
    return Sorted->rowCount();
}

// Row counts as the table is sorted now, not as in Model.
QString TfrmRuns::CellText(int Row, int Column) const {
    return Sorted->index(Row, Column).data().toString();
}

void TfrmRuns::Open1Click() {
    if (FSource == srcLab) {
        const std::vector<TArchivedRun> Runs = SelectedLabRuns();
        if (Runs.size() == 1 && OnOpenLab)
            RunCommand([this, &Runs] { OnOpenLab(Runs.front()); });
        return;
    }
    const QStringList Files = SelectedFiles();
    if (Files.size() != 1 || !OnOpen)
        return;
    // The list is captured by reference, so RunCommand has to run the command before it returns. A
    // replacement that kept it for later would find the list gone.
    RunCommand([this, &Files] { OnOpen(Files.front()); });
}

// Hands the runs on one by one, each with a name for its curve that differs from the curves shown
// and from the others chosen.
void TfrmRuns::Compare1Click() {
    if (FSource == srcLab) {
        const std::vector<TArchivedRun> Runs = SelectedLabRuns();
        if (!OnCompareLab)
            return;
        QStringList Taken = CurveNames ? CurveNames() : QStringList();
        QStringList Chosen;
        for (const TArchivedRun& R : Runs)
            Chosen << RunSeriesName(R.File, R.Summary.Start);
        // A run's own name is taken out of Others, as it would otherwise clash with itself. Those
        // named so far are added to Taken, so that later runs also avoid the names finally given.
        for (int I = 0; I < int(Runs.size()); ++I) {
            QStringList Others = Chosen;
            Others.removeAt(I);
            const QString Series =
                RunSeriesName(Runs[I].File, Runs[I].Summary.Start, Taken + Others);
            // Each run is a command of its own, so one that fails does not keep the others from
            // being compared.
            RunCommand([&] { OnCompareLab(Runs[I], Series); });
            Taken << Series;
        }
        return;
    }
    const QStringList Files = SelectedFiles();
    if (!OnCompare)
        return;
    // The start comes from the summary shown for the row; a run without one gives the start of an
    // empty summary.
    const auto StartOf = [this](const QString& File) {
        return FShown.value(QFileInfo(File).fileName()).Start;
    };
    // Two runs of one minute, shown or chosen together, are named to the second.
    QStringList Taken = CurveNames ? CurveNames() : QStringList();
    QStringList Chosen;
    for (const QString& File : Files)
        Chosen << RunSeriesName(QFileInfo(File).fileName(), StartOf(File));
    for (int I = 0; I < Files.size(); ++I) {
        const QString& File = Files[I];
        QStringList Others = Chosen;
        Others.removeAt(I);
        const QString Series =
            RunSeriesName(QFileInfo(File).fileName(), StartOf(File), Taken + Others);
        RunCommand([&] { OnCompare(File, Series); });
        Taken << Series;
    }
}

void TfrmRuns::ShowInFolder1Click() {
    if (FSource != srcFolder)
        return;
    // OpenUrl tells of a failure by its result alone, so it is turned into an exception here for
    // RunCommand to show.
    RunCommand([this] {
        if (!OpenUrl(QUrl::fromLocalFile(QDir(FFolder).absolutePath())))
            throw std::runtime_error(QStringLiteral("Cannot show the folder \"%1\"")
                                         .arg(QDir::toNativeSeparators(FFolder))
                                         .toStdString());
    });
}

void TfrmRuns::ExportSummary1Click() {
    const QStringList Files = SelectedFiles();
    if (Files.isEmpty())
        return;
    RunCommand([&] {
        const QString Target = ChooseFileName(*ExportDialog, RunFileDialog);
        if (Target.isEmpty())
            return;
        // The paths are listed with the platform's own separators. The function that looks up the
        // metadata gets them back in that form and has to turn them round before it reads
        // anything.
        std::vector<std::pair<QString, TRunSummary>> Runs;
        for (const QString& File : Files)
            Runs.emplace_back(QDir::toNativeSeparators(File),
                              FShown.value(QFileInfo(File).fileName()));
        WriteSummaryCsv(
            Target, Runs, FFirstChargerName,
            [this](const QString& File) { return RunFileCalibration(FChargers, File); },
            [](const QString& File) { return RunMetaOf(QDir::fromNativeSeparators(File)); },
            [this](const QString& File) { return ShownAlarms(QFileInfo(File).fileName()); });
    });
}

// All files of all the runs are checked before the question is asked, so a single one being
// recorded stops the whole command with nothing moved. After that a failure no longer stops it: it
// is collected, and the rest goes on.
void TfrmRuns::Delete1Click() {
    const QStringList Files = SelectedFiles();
    if (Files.isEmpty())
        return;
    RunCommand([&] {
        // Every file of each run goes, and the side files beside it: left behind, they would be
        // taken for those of a new run of the same name. None while a program, this one or
        // another, records it.
        QStringList Doomed;
        for (const QString& File : Files) {
            for (const QString& Name : Index->FilesOf(QFileInfo(File).fileName())) {
                const QString Path = PathOf(Name);
                if (Index->LiveFiles().contains(Name) || IsBeingWritten(Path))
                    throw std::runtime_error(
                        QStringLiteral("%1 is being recorded and cannot be deleted")
                            .arg(Name)
                            .toStdString());
                Doomed << Path;
            }
        }
        // Counts runs, not files: one run of three files is asked about by its first file's name.
        const QString Question =
            Files.size() == 1
                ? QStringLiteral("Move %1 to the trash?").arg(QFileInfo(Files.front()).fileName())
                : QStringLiteral("Move the %1 selected runs to the trash?").arg(Files.size());
        if (!Ask(Question))
            return;
        // exists() follows a symbolic link to its target, so a link whose target is missing looks
        // absent; isSymLink() sees that it is still there.
        const auto Gone = [](const QString& Path) {
            const QFileInfo Info(Path);
            return !Info.exists() && !Info.isSymLink();
        };
        QStringList Failed;
        for (const QString& File : Doomed) {
            QString Why;
            const QString Name = QFileInfo(File).fileName();
            if (!MoveToTrash(File, Why)) {
                // Deleted or moved meanwhile: nothing to move, and its row goes with the listing.
                if (!Gone(File)) {
                    // The run stays, and its side files with it.
                    Failed << QStringLiteral("Cannot move %1 to the trash. %2").arg(Name, Why);
                    continue;
                }
                // Noted, but unlike a file that stayed this one goes on to the loop below, since
                // its side files may still be there.
                Failed << QStringLiteral("%1 is gone already").arg(Name);
            }
            for (const QString& Side : RunSideFiles(File))
                if (!Gone(Side) && !MoveToTrash(Side, Why) && !Gone(Side))
                    Failed << QStringLiteral("%1 stayed: cannot move it to the trash. %2")
                                  .arg(QFileInfo(Side).fileName(), Why);
        }
        // Before the throw, so that the list shows what has gone even when some files stayed.
        Refresh();
        if (!Failed.isEmpty())
            throw std::runtime_error(Failed.join(QStringLiteral(". ")).toStdString());
    });
}

void TfrmRuns::Export1Click() {
    const QStringList Files = SelectedFiles();
    if (Files.size() != 1)
        return;
    RunCommand([&] {
        TExportRequest Request;
        const QString Name = QFileInfo(Files.front()).fileName();
        // A run that went on in further files is exported as a whole, though its row names just
        // the first.
        for (const QString& File : Index->FilesOf(Name))
            Request.Files << PathOf(File);
        Request.FirstCharger = FFirstChargerName;
        Request.Calibration = RunFileCalibration(FChargers, Name);
        Request.Folder = FFolder;
        ExportRunWithDialog(Request, RunExportDialog, RunFileDialog, this);
    });
}

void TfrmRuns::Report1Click() {
    const QStringList Files = SelectedFiles();
    if (Files.isEmpty())
        return;
    RunCommand([&] {
        // Suggests the name of the first run selected. completeBaseName() drops the last extension
        // alone: "a.1.csv" gives "a.1.pdf".
        ReportDialog->selectFile(QFileInfo(Files.front()).completeBaseName() +
                                 QStringLiteral(".pdf"));
        const QString Target = ChooseFileName(*ReportDialog, RunFileDialog);
        if (Target.isEmpty())
            return;
        // One list of files for each run, so that the parts of a run stay together in the report
        // and are not taken for separate runs.
        std::vector<QStringList> Runs;
        for (const QString& File : Files) {
            QStringList Parts;
            for (const QString& Part : Index->FilesOf(QFileInfo(File).fileName()))
                Parts << PathOf(Part);
            Runs.push_back(Parts);
        }
        TReportInput Input = ReadReportRuns(Runs, FFirstChargerName, [this](const QString& File) {
            return RunFileCalibration(FChargers, QFileInfo(File).fileName());
        });
        Input.Station = LoadLabSettings().StationName();
        Input.Locale = QLocale::system();
        SaveReport(Input, Target);
    });
}

void TfrmRuns::Rename1Click() {
    const QStringList Files = SelectedFiles();
    if (Files.size() != 1)
        return;
    RunCommand([&] {
        const QString Name = QFileInfo(Files.front()).fileName();
        const QStringList Parts = Index->FilesOf(Name);
        // Each part is checked before the name is asked for, as all of them are renamed together.
        for (const QString& Part : Parts)
            if (Index->LiveFiles().contains(Part) || IsBeingWritten(PathOf(Part)))
                throw std::runtime_error(
                    QStringLiteral("%1 is being recorded and cannot be renamed")
                        .arg(Part)
                        .toStdString());
        // A cancelled question gives an empty name, so it ends here like an empty entry or an
        // unchanged one, without an error.
        const QString NewName = AskName(Name).trimmed();
        if (NewName.isEmpty() || NewName == Name)
            return;
        QString Why;
        if (!RenameRun(FFolder, Parts, NewName, Why))
            throw std::runtime_error(
                QStringLiteral("Cannot rename %1. %2").arg(Name, Why).toStdString());
        // No row has the new name yet. It is remembered here, before the refresh, and TrySelect()
        // picks the row when the new listing brings it.
        SelectRun(NewName);
        Refresh();
    });
}

// The editor works on a single run. With none or several selected, or with the archive shown, it
// gets an empty name and turns its fields off.
void TfrmRuns::ShowMeta() {
    const QStringList Files = SelectedFiles();
    MetaEditor->SetRun(Files.size() == 1 ? Files.front() : QString());
}

QString TfrmRuns::MetaRun() const {
    return MetaEditor->Run().isEmpty() ? QString() : QFileInfo(MetaEditor->Run()).fileName();
}

void TfrmRuns::SaveMetaClick() {
    MetaEditor->Save();
}
