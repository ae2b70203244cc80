// The "Program Options" dialog: one control for each row of the options table.
#pragma once

#include "options/options.h"

#include <QDialog>

#include <functional>

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(const TProgramOptions& Options, QWidget* Parent = nullptr);

    // The options as the controls show them.
    TProgramOptions Options() const;
    // The control of an option (a QCheckBox, or the QLineEdit of a folder).
    QWidget* Control(const QString& Name) const;

    // Asks for a folder, starting at the given one; empty when cancelled. Replaceable in tests.
    std::function<QString(const QString& Start)> ChooseFolder;

private:
    QWidget* FolderControl(const TOptionRow& Row, const QString& Value);

    TProgramOptions FInitial;
    QList<QWidget*> FControls; // in the order of ProgramOptionRows()
};
