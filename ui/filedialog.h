// File dialogs run modally for the user and through a replaceable runner in tests.
#pragma once

#include <QString>

#include <functional>

class QFileDialog;

// Runs a file dialog: the chosen file name, or an empty string when the user cancelled.
using TFileDialogRunner = std::function<QString(QFileDialog& Dialog)>;

// Runs Dialog modally.
QString RunDialogModally(QFileDialog& Dialog);

// Runs Dialog through Run; adds the default suffix to a name typed without one and offers the
// name again at the next run.
QString ChooseFileName(QFileDialog& Dialog, const TFileDialogRunner& Run);
