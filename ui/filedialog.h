// File dialogs run modally for the user and through a replaceable runner in tests.
#pragma once

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

// Runs a file dialog: the chosen file name, or an empty string when the user cancelled.
using TFileDialogRunner = std::function<QString(QFileDialog& Dialog)>;

// Runs Dialog modally.
QString RunDialogModally(QFileDialog& Dialog);

// The suffix of a name filter's first pattern ("svg" for "SVG image (*.svg)"); empty when the
// filter names none.
QString FilterSuffix(const QString& NameFilter);

// A save dialog whose default suffix follows the name filter the user chooses, so that a name
// typed without a suffix gets the chosen filter's.
void FollowFilterSuffix(QFileDialog& Dialog);

// A dialog kept between runs watches no folder while hidden: a run log folder that gains a file
// each charge would otherwise cost the main thread a look at every file, each time, for as long as
// the program runs. ChooseFileName has it look again while it is shown.
void QuietWhileHidden(QFileDialog& Dialog);

// A save dialog kept between uses (quiet while hidden), for files of one kind: Suffix added to a
// name typed without one, Filter offered ("CSV files (*.csv)").
QFileDialog* NewSaveDialog(QWidget* Parent, const QString& Name, const QString& Suffix,
                           const QString& Filter);

// Runs Dialog through Run; adds the default suffix to a name typed without one and offers the
// name again at the next run.
QString ChooseFileName(QFileDialog& Dialog, const TFileDialogRunner& Run);
