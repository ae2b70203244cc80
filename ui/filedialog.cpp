/*
 * Runs file dialogs through a given runner and completes names typed without a suffix, using a
 * default that can follow the chosen filter.
 */
#include "ui/filedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

QString RunDialogModally(QFileDialog& Dialog) {
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return {};
    return Dialog.selectedFiles().constFirst();
}

QString ChooseFileName(QFileDialog& Dialog, const TFileDialogRunner& Run) {
    QString name = Run(Dialog);
    if (name.isEmpty())
        return name;
    // "run" with default "csv" becomes "run.csv", but "run.2" stays, as "2" counts as a suffix.
    if (QFileInfo(name).suffix().isEmpty())
        name += '.' + Dialog.defaultSuffix();
    Dialog.selectFile(name);
    return name;
}

QString FilterSuffix(const QString& NameFilter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern.match(NameFilter).captured(1);
}

void FollowFilterSuffix(QFileDialog& Dialog) {
    QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog,
                     [&Dialog](const QString& Filter) {
                         const QString suffix = FilterSuffix(Filter);
                         // A filter such as "All files (*)" yields no suffix and keeps the
                         // previous default.
                         if (!suffix.isEmpty())
                             Dialog.setDefaultSuffix(suffix);
                     });
}
