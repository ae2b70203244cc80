// The Runs window: every run of the run-log folder with its summary (a run in several files one
// row, named by its first), newest first, sortable by each column, the runs being recorded among
// them as "Running" (by this program or another), the charger of each named from its file's
// name. Open, Compare, Show in Folder, Export Summary and Delete act on the selected rows (Open
// and Compare on a run's first file, Delete on all of them, never on a run being recorded); the
// main window hands in what opening and comparing do. Export writes the run chosen as a
// spreadsheet's CSV or a Battery Data Format CSV (the Export dialog), Report the PDF report of the
// runs chosen; Rename renames a run's files and their side files. Below the table, the metadata of
// the run chosen (battery, device under test, operator, notes), kept in its side file. The
// summaries come from the folder's index of runs, new and changed runs read off the main thread;
// the metadata is read from the side files as a run is chosen or exported, so that it is never
// stale. A run with alarms shows their count in red, bold and with a red mark, its tooltip the
// first of them (time, rule, text).
//
// With the lab's archive set (SetLabDatabase), the window has a second source: the archive's
// runs of every station, a page at a time, newest first, filtered by station, charger, dates,
// outcome and alarms, listed off the main thread. Open and Compare act on them as on files (the
// main window hands in what they do); the folder's commands are off meanwhile.
#pragma once

#include "chargers/chargerstore.h"
#include "labarchive/archivelist.h"
#include "runs/runindex.h"
#include "runsummary/runsummary.h"
#include "ui/filedialog.h"

#include <QHash>
#include <QIcon>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QFileDialog;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QToolButton;
class QUrl;
class TArchiveLister;
class TRunIndex;
class TRunMetaEditor;
class TfrmExport;

class TfrmRuns : public QWidget {
    Q_OBJECT
public:
    enum TColumn {
        colStart,
        colCharger,
        colDuration,
        colCharge,
        colEnergy,
        colTemperature,
        colOutcome,
        colAlarms, // the alarms raised in the run, empty for none; its tooltip lists them
        colFile,
        ColumnCount
    };
    // The archive's runs have columns more: the station, and the battery the user gave.
    static constexpr int colStation = ColumnCount;
    static constexpr int colBattery = ColumnCount + 1;
    static constexpr int LabColumnCount = ColumnCount + 2;
    // Where the runs come from.
    enum TSource { srcFolder, srcLab };

    explicit TfrmRuns(QWidget* parent = nullptr);
    ~TfrmRuns() override;

    TRunIndex* Index = nullptr;
    QTableView* Table = nullptr;
    QStandardItemModel* Model = nullptr;
    QSortFilterProxyModel* Sorted = nullptr;
    QLabel* Hint = nullptr; // progress of a listing, the number of runs, trouble with the index
    QAction* Open1 = nullptr;
    QAction* Compare1 = nullptr;
    QAction* ShowInFolder1 = nullptr;
    QAction* ExportSummary1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Refresh1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* Report1 = nullptr;
    QAction* Rename1 = nullptr;
    QFileDialog* ReportDialog = nullptr;
    // The metadata of the run chosen.
    TRunMetaEditor* MetaEditor = nullptr;
    QMenu* RunsPopUp = nullptr;
    QFileDialog* ExportDialog = nullptr;

    // The lab's archive: the source, its filters and pages.
    TArchiveLister* Lab = nullptr;
    QStandardItemModel* LabModel = nullptr;
    QComboBox* Source = nullptr;
    QWidget* LabFilters = nullptr;
    QComboBox* StationFilter = nullptr;
    QComboBox* ChargerFilter = nullptr;
    QDateEdit* FromFilter = nullptr;
    QDateEdit* ToFilter = nullptr;
    QComboBox* OutcomeFilter = nullptr;
    QComboBox* AlarmsFilter = nullptr;
    QAction* PreviousPage1 = nullptr;
    QAction* NextPage1 = nullptr;
    // Runs a page of the archive shows.
    int LabPageRows = 100;

    // Replaceable so that no test waits on a modal window or starts a file manager; the main
    // window hands in its own dialog runner and error display.
    TFileDialogRunner RunFileDialog;
    std::function<void(const std::function<void()>& Command)> RunCommand;
    std::function<bool(const QString& Question)> Ask; // true: yes
    std::function<bool(const QUrl& Url)> OpenUrl;
    // Moves a file to the trash; false with the reason when it did not.
    std::function<bool(const QString& FileName, QString& Why)> MoveToTrash;
    // What Open and Compare do with a run file (its full path); unset, they do nothing.
    std::function<void(const QString& FileName)> OnOpen;
    std::function<void(const QString& FileName, const QString& SeriesName)> OnCompare;
    // The names of the curves the graphs show now, so that a compared run is named apart from
    // them (RunSeriesName); unset, none.
    std::function<QStringList()> CurveNames;
    // Runs the Export dialog; true when the user chose Export.
    std::function<bool(TfrmExport& Dialog)> RunExportDialog;
    // Asks for a run's new name, starting from Current; empty when cancelled.
    std::function<QString(const QString& Current)> AskName;
    // What Open and Compare do with a run of the archive (ReplayArchivedRun and
    // AppendArchivedRunSeries fetch its samples); unset, they do nothing.
    std::function<void(const TArchivedRun& Run)> OnOpenLab;
    std::function<void(const TArchivedRun& Run, const QString& SeriesName)> OnCompareLab;

    // The lab's archive (a libpq connection string or service name); empty: none, and the
    // window shows the folder's runs alone, as it always has.
    void SetLabDatabase(const QString& Database);
    QString LabDatabase() const;
    // Shows the runs of the folder or of the archive (the archive only while one is set).
    void SetSource(TSource Source);
    TSource ShownSource() const { return FSource; }
    // The archive's filters as set in the window.
    TArchiveFilter LabFilter() const;
    // Lists the archive's runs again: the same page, or the one from Offset.
    void RefreshLab();
    void ShowLabPage(qint64 Offset);
    // The selected runs of the archive, in the order shown.
    std::vector<TArchivedRun> SelectedLabRuns() const;

    // Lists the folder's runs (again when it is the same folder).
    void SetFolder(const QString& Folder);
    QString Folder() const { return FFolder; }
    void Refresh();
    // The run being recorded (its full path, empty when none) and its summary so far: its row
    // shows "Running" and follows each call. A run that ended is read from its file.
    void ShowLiveRun(const QString& FileName, const TRunSummary& Summary);
    // The same for the runs being recorded by every charger, all of them in one call (full
    // paths; those of other folders are left out).
    void ShowLiveRuns(const std::vector<std::pair<QString, TRunSummary>>& Runs);
    // The name the Charger column gives the first charger's runs (their files carry no tag);
    // "Charger 1" until set.
    void SetFirstChargerName(const QString& Name);
    QString FirstChargerName() const { return FFirstChargerName; }
    // The chargers of the bench, whose calibrations the temperature column follows: a run whose
    // charger has one shows its highest temperature in degrees, others their highest count. The
    // title gives the unit while every charger's is the same ("Max temperature, °C"); a value
    // of another unit says its own ("341.0 counts"). Every row follows at once, and Export
    // Summary's t_max_C.
    void SetChargers(const TChargerList& Chargers);
    // Selects the run of that file (full path or name) as soon as its row is there.
    void SelectRun(const QString& FileName);

    // The selected runs' full paths (each its first file), in the order shown.
    QStringList SelectedFiles() const;
    // The table as shown: row count and the text of a cell.
    int RowCount() const;
    QString CellText(int Row, int Column) const;
    // The summary a run's row shows; empty when it has no row.
    TRunSummary ShownSummary(const QString& Name) const { return FShown.value(Name); }
    // The alarms a run's row counts; 0 when it has none or no row.
    int ShownAlarms(const QString& Name) const { return FShownAlarms.value(Name); }

    void Open1Click();
    void Compare1Click();
    void ShowInFolder1Click();
    void ExportSummary1Click();
    void Delete1Click();
    void Export1Click();
    // The PDF report of the selected runs (one, or several compared), to a file the report
    // dialog chooses.
    void Report1Click();
    void Rename1Click();
    // Stores the metadata the editor shows for the run chosen.
    void SaveMetaClick();
    // The run whose metadata the editor shows (a name in the folder); empty when none.
    QString MetaRun() const;

private:
    void BuildLabFilters(QHBoxLayout* Bar);
    void LabListed();
    void LabFailed(const QString& Reason);
    void FillChoices(QComboBox* Box, const QStringList& Names);
    void LabFilterChanged();
    void Listed();
    void RunReady(const QString& Name);
    void AlarmsCounted(const QString& Run, int Alarms, const std::vector<TListedAlarm>& Listed);
    // Adds or updates the row of the run Name, whose files are Files.
    void SetRow(const QString& Name, const QStringList& Files, const TRunSummary& Summary,
                const QString& Error, qint64 Size, qint64 Modified, int Alarms = 0,
                const std::vector<TListedAlarm>& Listed = {});
    int ModelRow(const QString& Name) const;
    void UpdateHint();
    void UpdateActions();
    void TrySelect();
    QString PathOf(const QString& Name) const;
    // The unit the temperature column's title gives; empty on a bench of both kinds.
    QString TemperatureUnit() const;
    // The temperature cell of a run: its text and what it sorts by.
    QPair<QString, double> TemperatureCell(const QString& Name, const TRunSummary& Summary) const;

    // Shows the metadata of the one run chosen, none for another choice.
    void ShowMeta();

    QString FFolder;
    QString FFirstChargerName = QString::fromLatin1(FirstChargerDefaultName);
    TChargerList FChargers;
    QString FSelectWanted;              // a run to select once its row is there
    QHash<QString, TRunSummary> FShown; // by file name: the summary each row shows
    QHash<QString, int> FShownAlarms;   // by file name: the alarms each row counts
    QIcon FAlarmMark;                   // beside the count of a run with alarms
    // The runs being recorded: their events files' size and time when their alarms were asked
    // for, and the alarms counted.
    QHash<QString, QPair<qint64, qint64>> FLiveEvents;
    QHash<QString, QPair<int, std::vector<TListedAlarm>>> FLiveAlarms;
    QHash<QString, QStandardItem*> FFileItems; // by file name: the file cell of its row
    QList<QToolButton*> FButtons;
    TSource FSource = srcFolder;
    qint64 FLabOffset = 0;
    bool FFilling = false; // the filters' choices are being filled: no listing for it
    QHash<qint64, TArchivedRun> FLabRuns; // of the page shown, by id
};
