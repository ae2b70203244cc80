// The messages window: the link's coloured Output log, the Values table of the latest sample and
// the Run page, the summary of the run being recorded with what the user tells of it.
#pragma once

#include "calibration/calibration.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTime>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QSplitter;
class QTabWidget;
class QPlainTextEdit;
class QTimer;
class QTreeWidget;
class TRunMetaEditor;
struct TRunSummary;

// Value texts of the Values table, one per kind of row; decimalPoint is the user's separator.
QString FormatTimeValue(double Seconds);
QString FormatStateValue(double State);
QString FormatErrorValue(double Error);
QString FormatGeneralValue(double Value, const QString& DecimalPoint);

class TfrmMessages : public QWidget {
    Q_OBJECT
public:
    // The log keeps this many of the newest lines, so a run of days cannot eat memory; once
    // older ones were dropped, a first line above them says how many.
    static constexpr int MaxLogLines = 10000;

    explicit TfrmMessages(QWidget* parent = nullptr);

    // Appends one line, coloured and prefixed by its kind (0 info, 1 warning, 2 error). The lines
    // added in one turn of the event loop reach the log together when the turn ends, so that a
    // storm of messages costs one change of the view, not one each. The log follows them when
    // the view is at the bottom; scrolled up, the view stays on its lines.
    void AddMessage(uint8_t Kind, const QString& Text);
    // Puts the lines added since into the log at once; whatever reads the log's document first
    // calls it.
    void Flush();
    // With log times on, each line added begins with the time of day after its prefix
    // ("[Info] 14:02:31 Com port was opened well."); lines already in the log stay as they are.
    void SetLogTimes(bool Value) { FLogTimes = Value; }
    bool LogTimes() const { return FLogTimes; }
    // The time of day the log's lines show (local time); tests put a clock of their own here.
    std::function<QTime()> Clock = [] { return QTime::currentTime(); };
    // Shows Value in row Index, a TValueRow, in charger Charger's column (0: the first). The
    // temperature (counts) is shown as that charger's calibration gives it.
    void ShowValue(uint8_t Index, double Value, int Charger = 0);
    // Each charger's temperature calibration, by column. None calibrated: the temperature row
    // reads counts; all: degrees; some: "Temperature", each value with its unit ("341 counts",
    // "45.2 °C"). The Run page gives a calibrated charger's extremes in degrees and in counts.
    // Values shown before stay until shown again.
    void SetTemperatureCalibrations(const QList<TTemperatureCalibration>& ByCharger);
    // The calibration of charger Charger's column; none when it has none.
    TTemperatureCalibration TemperatureCalibration(int Charger) const {
        return FCalibrations.value(Charger);
    }
    // One value column for each charger of the bench, headed by its name, on the Values and Run
    // pages; a single charger has the one "Value" column. Values shown so far go.
    void SetChargerColumns(const QStringList& Names);
    int ChargerColumns() const { return FRunRows.size(); }
    void ClearMessages1Click();

    // The text shown in row Index of the Values table.
    QString ValueText(int Index, int Charger = 0) const;

    // The Run page: the summary of the run being recorded (or of the last one), its file name
    // (empty when none is written). Costs the same whatever the run's length.
    void ShowRun(const QString& FileName, const TRunSummary& Summary, int Charger = 0);
    // The Run page's rows as name and value (of charger Charger's column), top to bottom.
    QList<QPair<QString, QString>> RunRows(int Charger = 0) const;
    // The run file whose metadata the Run page's editor takes for charger Charger (a full path):
    // the first file of the run ShowRun gave, which the Runs window names it by; empty when none.
    QString RunMetaFile(int Charger = 0) const;

    QTabWidget* PageControl = nullptr;
    QWidget* TabMessages = nullptr;
    QPlainTextEdit* messages = nullptr;
    QWidget* TabValues = nullptr;
    QTreeWidget* ListView = nullptr;
    QWidget* TabRun = nullptr;
    QTreeWidget* RunView = nullptr;
    QSplitter* RunSplitter = nullptr;
    // The metadata of the run the Run page shows, saved beside its run file; with several
    // chargers, of the one chosen in RunMetaCharger. Off while there is no run file.
    TRunMetaEditor* RunMeta = nullptr;
    QComboBox* RunMetaCharger = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* ClearMessages1 = nullptr;

private:
    void FormCreate();
    // Drops the oldest lines beyond MaxLogLines and tells their count, with those gone before
    // they were shown, on a first line of its own; gives how many lines fewer the document has
    // above those it keeps (the count line, when it comes, is one more).
    int TrimLog();
    // A temperature's text in charger Charger's column, from its counts.
    QString TemperatureText(double Counts, int Charger) const;

    // Lays out the Run page from every charger's rows: each name once, in order of coming.
    void ShowRunRows();
    // The editor follows the run of the charger chosen; read again only when that run changes.
    void ShowRunMeta();

    QList<TTemperatureCalibration> FCalibrations;   // by charger column
    QList<QList<QPair<QString, QString>>> FRunRows; // each charger's Run page rows
    QList<QList<int>> FRunViewRows;                 // where each of them is in the view
    QStringList FRunGiven;                          // each charger's run file, as given
    QStringList FRunFiles;                          // each charger's RunMetaFile
    int64_t FDroppedLines = 0;                      // since the log was last emptied
    bool FLogTimes = false;

    struct TLogLine {
        uint8_t Kind; // a TMessageKind
        QString Text; // with its prefix and time
    };
    std::deque<TLogLine> FPending; // added since the last flush, at most MaxLogLines
    int64_t FPendingDropped = 0;   // older ones of those, gone before they were shown
    QTimer* FFlushTimer = nullptr; // flushes as the turn of the event loop ends
};
