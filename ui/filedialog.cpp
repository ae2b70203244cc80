#include "ui/filedialog.h"

#include <QFileDialog>
#include <QFileInfo>

QString RunDialogModally(QFileDialog& Dialog) {
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return {};
    return Dialog.selectedFiles().constFirst();
}

QString ChooseFileName(QFileDialog& Dialog, const TFileDialogRunner& Run) {
    QString name = Run(Dialog);
    if (name.isEmpty())
        return name;
    if (QFileInfo(name).suffix().isEmpty())
        name += '.' + Dialog.defaultSuffix();
    Dialog.selectFile(name);
    return name;
}
