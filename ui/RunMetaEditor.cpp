/*
 * Edits the metadata of one run and compares the fields with FShown, the values last read or
 * written, to know whether there is anything to save. SetRun() loads a run and fills the fields,
 * each edit goes through UpdateButton(), and Save() writes the fields and makes them the new
 * FShown. Written() reloads the run after another editor saved it, unless edits are waiting here.
 */
#include "ui/RunMetaEditor.h"

#include "runexport/runmeta.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <exception>
#include <initializer_list>

TRunMetaEditor::TRunMetaEditor(const QString& Title, QWidget* parent) : QGroupBox(Title, parent) {
    setObjectName("gbMeta");
    const auto Line = [this](const char* Name, const char* Text) {
        auto* E = new QLineEdit(this);
        E->setObjectName(Name);
        E->setAccessibleName(QString::fromLatin1(Text));
        E->setMaxLength(RunMetaMaxField);
        return E;
    };
    edBattery = Line("edBattery", "Battery");
    edDevice = Line("edDevice", "Device under test");
    edOperator = Line("edOperator", "Operator");
    edNotes = new QPlainTextEdit(this);
    edNotes->setObjectName("edNotes");
    edNotes->setAccessibleName("Notes");
    edNotes->setMaximumHeight(QFontMetrics(edNotes->font()).height() * 3);
    btnSaveMeta = new QPushButton(QStringLiteral("Save"), this);
    btnSaveMeta->setObjectName("btnSaveMeta");
    lblMeta = new QLabel(this);
    lblMeta->setObjectName("lblMeta");
    lblMeta->setWordWrap(true);
    auto* Form = new QFormLayout(this);
    Form->addRow(QStringLiteral("Battery:"), edBattery);
    Form->addRow(QStringLiteral("Device under test:"), edDevice);
    Form->addRow(QStringLiteral("Operator:"), edOperator);
    Form->addRow(QStringLiteral("Notes:"), edNotes);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(lblMeta, 1);
    Buttons->addWidget(btnSaveMeta);
    Form->addRow(Buttons);
    for (QLineEdit* E : {edBattery, edDevice, edOperator})
        connect(E, &QLineEdit::textChanged, this, &TRunMetaEditor::UpdateButton);
    connect(edNotes, &QPlainTextEdit::textChanged, this, &TRunMetaEditor::UpdateButton);
    connect(btnSaveMeta, &QPushButton::clicked, this, &TRunMetaEditor::Save);
    // Starts without a run, which turns the fields and the button off.
    SetRun(QString());
}

void TRunMetaEditor::SetRun(const QString& RunFile) {
    FRun = RunFile;
    FShown = TRunMeta();
    QString Why;
    // After a failed read the fields come up empty but stay open for editing, and the reason goes
    // to lblMeta.
    if (!FRun.isEmpty() && !ReadRunMeta(FRun, FShown, Why))
        FShown = TRunMeta();
    {
        // Without the blockers each field set would call UpdateButton() while the others still
        // held the previous run's text. One call at the end, with all fields in place, is enough.
        const QSignalBlocker A(edBattery), B(edDevice), C(edOperator), D(edNotes);
        edBattery->setText(FShown.Battery);
        edDevice->setText(FShown.Device);
        edOperator->setText(FShown.Operator);
        edNotes->setPlainText(FShown.Notes);
    }
    for (QWidget* W : std::initializer_list<QWidget*>{edBattery, edDevice, edOperator, edNotes})
        W->setEnabled(!FRun.isEmpty());
    lblMeta->setText(Why);
    UpdateButton();
}

// The comparison with FShown uses this trimmed form, so a blank typed after "Lead" gives "Lead"
// again and leaves Save off.
TRunMeta TRunMetaEditor::Edited() const {
    TRunMeta Meta;
    Meta.Battery = edBattery->text().trimmed();
    Meta.Device = edDevice->text().trimmed();
    Meta.Operator = edOperator->text().trimmed();
    Meta.Notes = edNotes->toPlainText().trimmed();
    return Meta;
}

void TRunMetaEditor::UpdateButton() {
    btnSaveMeta->setEnabled(!FRun.isEmpty() && Edited() != FShown);
}

void TRunMetaEditor::Save() {
    if (FRun.isEmpty())
        return;
    // FShown changes after WriteRunMeta() has returned. If it throws, the fields still differ from
    // FShown, so the button stays on and the save can be tried again. Saved comes last, when this
    // editor's own state is settled.
    const auto Store = [this] {
        const TRunMeta Meta = Edited();
        WriteRunMeta(FRun, Meta);
        FShown = Meta;
        lblMeta->clear();
        UpdateButton();
        emit Saved(FRun);
    };
    // RunCommand, where set, takes over the showing of a failure; the catch below serves an editor
    // that stands alone.
    if (RunCommand) {
        RunCommand(Store);
        return;
    }
    try {
        Store();
    } catch (const std::exception& E) {
        lblMeta->setText(QString::fromUtf8(E.what()));
    }
}

// Edits not yet saved win over the other editor's values: they stay, and so does the FShown they
// are compared with.
void TRunMetaEditor::Written(const QString& RunFile) {
    if (FRun.isEmpty() || Edited() != FShown)
        return;
    if (QFileInfo(FRun).absoluteFilePath() == QFileInfo(RunFile).absoluteFilePath())
        SetRun(FRun);
}
