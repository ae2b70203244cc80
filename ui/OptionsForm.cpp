/*
 * Builds a form from the rows of the options table, one control a row, and reads the controls back
 * into a set of options. The constructor appends to FControls in table order and Options() walks
 * the table by the same index, so both must meet the same rows in the same order. Nothing is
 * stored here: the dialog ends accepted or rejected, and Options() gives what the controls hold at
 * the time of the call.
 */
#include "ui/OptionsForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmOptions::TfrmOptions(const TProgramOptions& Options, QWidget* Parent)
    : QDialog(Parent), FInitial(Options) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Program Options"));
    // The Browse buttons look this member up at each click, so a replacement set after
    // construction takes effect.
    ChooseFolder = [this](const QString& Start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Run log folder"), Start);
    };
    auto* Form = new QFormLayout;
    for (const TOptionRow& Row : ProgramOptionRows()) {
        const QString Name = QLatin1String(Row.Name);
        QWidget* Control = nullptr;
        if (Row.Control == TOptionControl::CheckBox) {
            auto* Box = new QCheckBox(QString::fromLatin1(Row.Label));
            Box->setChecked(Options.Switch(Name));
            Form->addRow(Box);
            Control = Box;
        } else if (Row.Control == TOptionControl::Text) {
            auto* Line = new QLineEdit(Options.Text(Name));
            Line->setAccessibleName(QString::fromLatin1(Row.Label));
            if (Name == QLatin1String("AlarmProgram"))
                Line->setPlaceholderText(QStringLiteral("none; e.g. /usr/local/bin/alarm-mail "
                                                        "lab@example.org"));
            Form->addRow(QString::fromLatin1(Row.Label) + QLatin1Char(':'), Line);
            Control = Line;
        } else {
            // FolderControl() gives the line, which is what Options() reads, but the form needs
            // the line together with its button; that holder is the line's parent.
            Control = FolderControl(Row, Options.Text(Name));
            Form->addRow(QString::fromLatin1(Row.Label) + QLatin1Char(':'),
                         Control->parentWidget());
        }
        // Control() finds a control by this object name, so it must stay the option's name.
        Control->setObjectName(Name);
        FControls.append(Control);
    }
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);
    resize(520, sizeHint().height());
}

// A line for the folder with a button that browses for one; empty means the default folder.
QWidget* TfrmOptions::FolderControl(const TOptionRow& Row, const QString& Value) {
    auto* Holder = new QWidget;
    auto* Line = new QLineEdit(Value);
    if (QLatin1String(Row.Name) == QLatin1String("RunLogFolder"))
        Line->setPlaceholderText(DefaultRunLogFolder());
    Line->setAccessibleName(QString::fromUtf8(Row.Label));
    auto* Browse = new QPushButton(QStringLiteral("Browse..."));
    Browse->setObjectName(QStringLiteral("btnBrowse") + QLatin1String(Row.Name));
    Browse->setAccessibleName(QStringLiteral("Browse for: ") + QString::fromUtf8(Row.Label));
    // An empty line starts the choice at the placeholder, the folder in use while nothing is
    // entered. A cancelled choice is empty and leaves the line as it was.
    connect(Browse, &QPushButton::clicked, this, [this, Line] {
        const QString Chosen =
            ChooseFolder(Line->text().isEmpty() ? Line->placeholderText() : Line->text());
        if (!Chosen.isEmpty())
            Line->setText(QDir::toNativeSeparators(Chosen));
    });
    // Adding the line to this layout makes Holder its parent, which the constructor relies on when
    // it puts the row into the form.
    auto* Layout = new QHBoxLayout(Holder);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Line, 1);
    Layout->addWidget(Browse);
    return Line;
}

TProgramOptions TfrmOptions::Options() const {
    // Starting from the options given to the constructor keeps whatever has no row in the table
    // unchanged.
    TProgramOptions Result = FInitial;
    const QList<TOptionRow>& Rows = ProgramOptionRows();
    for (int I = 0; I < Rows.size(); ++I) {
        const QString Name = QLatin1String(Rows[I].Name);
        // The control's class decides the type stored: a check box gives a uint32_t of 1 or 0, a
        // line its trimmed text. A line holding blanks alone therefore counts as empty.
        if (auto* Box = qobject_cast<QCheckBox*>(FControls[I]))
            Result.SetValue(Name, QVariant::fromValue(uint32_t(Box->isChecked() ? 1 : 0)));
        else if (auto* Line = qobject_cast<QLineEdit*>(FControls[I]))
            Result.SetValue(Name, Line->text().trimmed());
    }
    return Result;
}

// Gives nullptr when no option has that name.
QWidget* TfrmOptions::Control(const QString& Name) const {
    for (QWidget* C : FControls)
        if (C->objectName() == Name)
            return C;
    return nullptr;
}
