/*
 * Sets up save dialogs and gets a file name from them. A dialog can be kept and shown again: its
 * folder model watches for changes while the dialog runs and is quiet otherwise. ChooseFileName
 * completes the runner's answer with a suffix, or passes on the empty string that stands for a
 * cancelled dialog.
 */
#include "ui/filedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QRegularExpression>

QString RunDialogModally(QFileDialog& Dialog) {
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return {};
    return Dialog.selectedFiles().constFirst();
}

namespace {

// The option is a negative one, so On is passed inverted.
void Watch(QFileDialog& Dialog, bool On) {
    // The dialog's own model of the folder shown (none while a native dialog is used).
    for (QFileSystemModel* Model : Dialog.findChildren<QFileSystemModel*>())
        Model->setOption(QFileSystemModel::DontWatchForChanges, !On);
}

} // namespace

void QuietWhileHidden(QFileDialog& Dialog) {
    Watch(Dialog, false);
}

QString ChooseFileName(QFileDialog& Dialog, const TFileDialogRunner& Run) {
    Watch(Dialog, true);
    // The model lists a folder it knows again only once it was away from it: what came while
    // the dialog was hidden is shown.
    const QString Folder = Dialog.directory().absolutePath();
    Dialog.setDirectory(QDir::rootPath());
    Dialog.setDirectory(Folder);
    QString name = Run(Dialog);
    Watch(Dialog, false);
    if (name.isEmpty())
        return name;
    // With the default suffix csv, run1 becomes run1.csv, while run1.txt stays as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += '.' + Dialog.defaultSuffix();
    // Leaves the completed name selected in the dialog; a cancelled choice does not get this far.
    Dialog.selectFile(name);
    return name;
}

// The first pattern counts: "Data (*.csv *.txt)" gives csv, and "All files (*)" an empty string.
QString FilterSuffix(const QString& NameFilter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern.match(NameFilter).captured(1);
}

void FollowFilterSuffix(QFileDialog& Dialog) {
    // The dialog is also the context object, so the connection ends with it and the captured
    // reference is not used after that.
    QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog,
                     [&Dialog](const QString& Filter) {
                         const QString suffix = FilterSuffix(Filter);
                         // A filter without an extension keeps the suffix set before.
                         if (!suffix.isEmpty())
                             Dialog.setDefaultSuffix(suffix);
                     });
}

QFileDialog* NewSaveDialog(QWidget* Parent, const QString& Name, const QString& Suffix,
                           const QString& Filter) {
    auto* Dialog = new QFileDialog(Parent);
    QuietWhileHidden(*Dialog);
    Dialog->setObjectName(Name);
    Dialog->setAcceptMode(QFileDialog::AcceptSave);
    Dialog->setFileMode(QFileDialog::AnyFile);
    Dialog->setDefaultSuffix(Suffix);
    Dialog->setNameFilter(Filter);
    return Dialog;
}
