// The Export dialog: a run as a spreadsheet's wide CSV or as a Battery Data Format CSV, all of it
// or the span the graphs are zoomed to, every k-th sample offered (and chosen at first) when the
// rows are more than a spreadsheet opens, and the file to write. The Runs window opens it for the
// run chosen; the main window's File menu may open it through ExportRunWithDialog for the run it
// shows, with the zoomed span.
#pragma once

#include "calibration/calibration.h"
#include "runexport/runexport.h"
#include "ui/filedialog.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfrmExport : public QDialog {
    Q_OBJECT
public:
    // Run: the run read whole, which the dialog counts the rows of; it must outlive the dialog.
    TfrmExport(const TRunData& Run, const QString& Folder, QWidget* Parent = nullptr);

    // Offers the span From to To (the charge's clock) beside the whole run, and chooses it.
    void SetZoomedSpan(double From, double To);

    TExportFormat Format() const;
    TExportChoice Choice() const;
    QString FileName() const; // full path
    // The rows the choice writes, and whether they are more than a spreadsheet opens (a wide
    // CSV's only: the warning shows then).
    qint64 Rows() const { return FRows; }
    bool OverLimit() const;

    QRadioButton* rbWide = nullptr;
    QRadioButton* rbBdf = nullptr;
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbZoomed = nullptr;
    QCheckBox* cbEvery = nullptr;
    QSpinBox* seEvery = nullptr;
    QLabel* lblRows = nullptr;
    QLabel* lblWarning = nullptr;
    QLineEdit* edFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QDialogButtonBox* Buttons = nullptr;
    QFileDialog* FileDialog = nullptr;
    // Runs the file dialog of Browse; replaceable so that no test waits on a modal window.
    TFileDialogRunner RunFileDialog;

private:
    void Update();
    void Browse();

    const TRunData& FRun;
    QString FFolder;
    double FFrom = 0, FTo = 0;
    qint64 FRows = 0;
    bool FNameTyped = false; // the user chose the name: it no longer follows the choices
    bool FEveryOffered = false;
};

// What a window hands the export of a run.
struct TExportRequest {
    QStringList Files;                   // the run's files, its first first
    QString FirstCharger;                // the name of the first charger, whose files carry no tag
    TTemperatureCalibration Calibration; // of the run's charger
    QString Folder;                      // where the file is offered
    bool HasSpan = false;                // a zoomed span to offer, on the charge's clock
    double From = 0, To = 0;
};

// Reads the run, runs the dialog through RunDialog (true: the user chose Export) and writes the
// file chosen, with the metadata of the run's side file. Throws std::runtime_error saying why it
// failed; returns the file written, empty when cancelled.
QString ExportRunWithDialog(const TExportRequest& Request,
                            const std::function<bool(TfrmExport& Dialog)>& RunDialog,
                            const TFileDialogRunner& RunFileDialog, QWidget* Parent = nullptr);
