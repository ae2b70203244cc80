// What the user tells of a run (battery, device under test, operator, notes), edited for one run
// file and saved on demand into its side file (runexport/runmeta.h). The Runs window shows it for
// the run chosen, the Run page for the run being recorded.
#pragma once

#include "runsummary/runsummary.h"

#include <QGroupBox>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TRunMetaEditor : public QGroupBox {
    Q_OBJECT
public:
    explicit TRunMetaEditor(const QString& Title, QWidget* parent = nullptr);

    QLineEdit* edBattery = nullptr;
    QLineEdit* edDevice = nullptr;
    QLineEdit* edOperator = nullptr;
    QPlainTextEdit* edNotes = nullptr;
    QPushButton* btnSaveMeta = nullptr;
    QLabel* lblMeta = nullptr; // why the side file could not be read

    // Runs Save's work, showing a failure (the window's own error display); unset, a failure is
    // only shown in lblMeta.
    std::function<void(const std::function<void()>& Command)> RunCommand;

    // Shows the metadata of RunFile (a full path), read from its side file now; an empty name
    // shows none, and the fields are off. What was edited and not saved goes.
    void SetRun(const QString& RunFile);
    QString Run() const { return FRun; }
    // The fields as edited, trimmed.
    TRunMeta Edited() const;
    // Stores the fields in the run's side file.
    void Save();
    // RunFile's side file was written by another editor: shown again when it is this editor's
    // run and nothing was edited here meanwhile.
    void Written(const QString& RunFile);

signals:
    // The run's side file was written (RunFile: the run's full path).
    void Saved(const QString& RunFile);

private:
    void UpdateButton();

    QString FRun;
    TRunMeta FShown; // as read from the side file
};
