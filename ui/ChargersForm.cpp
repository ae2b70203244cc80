/*
 * Shows the chargers as rows of a tree and turns button presses into calls of hooks that the
 * owning window sets. A handler takes the number of the chosen row, asks the user where needed,
 * passes the change to Run and then calls Refresh, which rebuilds the rows from the Chargers hook.
 * The dialog keeps no settings of its own: FRows is a copy of the last reading, and the charger's
 * number, stored in the name column, ties a row to it. The hooks are empty after construction, so
 * the owner sets them and calls Refresh before the list shows anything.
 */
#include "ui/ChargersForm.h"

#include "chargers/chargerstore.h"
#include "ui/AlarmsForm.h"
#include "ui/CalibrationForm.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order has to match the header labels in the constructor and the texts Refresh puts in a row.
enum TColumn { colName, colPort, colTemperature, colAlarms };

// The preview's reading before a charger has sent any: the middle of a 10-bit ADC.
constexpr int MiddleCounts = 512;

// Red is in the lowest byte, so 0x00FF8000 gives red 0, green 128 and blue 255.
QIcon ColorSwatch(uint32_t Color) {
    QPixmap Swatch(16, 16);
    Swatch.fill(QColor(int(Color & 0xFF), int(Color >> 8 & 0xFF), int(Color >> 16 & 0xFF)));
    return QIcon(Swatch);
}

// Cancel gives an empty string, just as confirming an empty name does; RenameClick takes both as
// no change.
QString AskNameModally(QWidget* Parent, const QString& Current) {
    bool Ok = false;
    const QString Name =
        QInputDialog::getText(Parent, QStringLiteral("Rename Charger"), QStringLiteral("Name:"),
                              QLineEdit::Normal, Current, &Ok);
    return Ok ? Name : QString();
}

} // namespace

// A kind without a case of its own reads as plain counts, like None.
QString CalibrationSummary(const TTemperatureCalibration& Calibration) {
    switch (Calibration.Kind) {
    case TCalibrationKind::Linear:
        return CelsiusUnit() + QStringLiteral(", linear");
    case TCalibrationKind::Ntc:
        return CelsiusUnit() + QStringLiteral(", NTC");
    case TCalibrationKind::None:
        break;
    }
    return CountsUnit();
}

TfrmChargers::TfrmChargers(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmChargers"));
    setWindowTitle(QStringLiteral("Chargers"));
    resize(720, 300);

    List = new QTreeWidget;
    List->setObjectName(QStringLiteral("List"));
    List->setAccessibleName(QStringLiteral("Chargers"));
    List->setRootIsDecorated(false);
    List->setHeaderLabels({QStringLiteral("Charger"), QStringLiteral("Port"),
                           QStringLiteral("Temperature"), QStringLiteral("Alarms")});
    List->setColumnWidth(colName, 180);
    List->setColumnWidth(colPort, 180);
    List->setToolTip(QStringLiteral("The tick shows or hides the charger's curves"));

    // Handlers are called through a member pointer, so a click and a direct call of the public
    // method take the same path.
    const auto MakeButton = [this](const char* Name, const QString& Text,
                                   void (TfrmChargers::*Handler)()) {
        auto* Button = new QPushButton(Text);
        Button->setObjectName(Name);
        // Buttons in a dialog are auto-default unless told otherwise, and Enter in the list would
        // then press one of them, such as Add.
        Button->setAutoDefault(false);
        connect(Button, &QPushButton::clicked, this, [this, Handler] { (this->*Handler)(); });
        return Button;
    };
    btnAdd = MakeButton("btnAdd", QStringLiteral("Add"), &TfrmChargers::AddClick);
    btnRemove = MakeButton("btnRemove", QStringLiteral("Remove"), &TfrmChargers::RemoveClick);
    btnRename = MakeButton("btnRename", QStringLiteral("Rename\u2026"), &TfrmChargers::RenameClick);
    btnPortSettings = MakeButton("btnPortSettings", QStringLiteral("Port Settings\u2026"),
                                 &TfrmChargers::PortSettingsClick);
    btnCalibration = MakeButton("btnCalibration", QStringLiteral("Calibration\u2026"),
                                &TfrmChargers::CalibrationClick);
    btnCalibration->setToolTip(QStringLiteral("What the charger's temperature counts mean"));
    btnAlarms = MakeButton("btnAlarms", QStringLiteral("Alarms\u2026"), &TfrmChargers::AlarmsClick);
    btnAlarms->setToolTip(QStringLiteral("The limits and events that raise an alarm"));
    btnClose = new QPushButton(QStringLiteral("Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* Buttons = new QVBoxLayout;
    for (QPushButton* Button :
         {btnAdd, btnRemove, btnRename, btnPortSettings, btnCalibration, btnAlarms})
        Buttons->addWidget(Button);
    Buttons->addStretch();
    Buttons->addWidget(btnClose);
    auto* Layout = new QHBoxLayout(this);
    Layout->addWidget(List, 1);
    Layout->addLayout(Buttons);

    // These defaults make the dialog work by itself. This one lets an exception pass to the
    // caller, so an owner with an error display puts its own runner here.
    RunCommand = [](const std::function<void()>& Command) { Command(); };
    AskName = [this](const QString& Current) { return AskNameModally(this, Current); };
    Ask = [this](const QString& Question) {
        return QMessageBox::question(this, windowTitle(), Question) == QMessageBox::Yes;
    };
    RunCalibrationDialog = [](TfrmCalibration& Dialog) {
        return Dialog.exec() == QDialog::Accepted;
    };
    RunAlarmsDialog = [](TfrmAlarms& Dialog) { return Dialog.exec() == QDialog::Accepted; };

    // Only a tick made by the user goes on to OnShown: changes made while Refresh fills the list
    // and changes in other columns are dropped.
    connect(List, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
        if (FFilling || Column != colName || !OnShown)
            return;
        const int Number = Item->data(colName, Qt::UserRole).toInt();
        const bool Shown = Item->checkState(colName) == Qt::Checked;
        Run([&] { OnShown(Number, Shown); });
    });
    connect(List, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    // A double click reaches RenameClick even when the Rename button is disabled, so that method
    // checks the number itself.
    connect(List, &QTreeWidget::itemDoubleClicked, this, [this] { RenameClick(); });
}

// The chosen number is read before the clear, which deletes the items, and is looked up again
// among the new rows. With nothing chosen before, charger 1 is taken.
void TfrmChargers::Refresh() {
    const int Chosen = Selected();
    FFilling = true;
    List->clear();
    FRows = Chargers ? Chargers() : std::vector<TChargerRow>();
    for (const TChargerRow& Row : FRows) {
        auto* Item = new QTreeWidgetItem(
            QStringList{Row.Name, Row.Port, CalibrationSummary(Row.Calibration),
                        Row.Alarms.isEmpty() ? QStringLiteral("none") : Row.Alarms});
        Item->setData(colName, Qt::UserRole, Row.Number);
        Item->setIcon(colName, ColorSwatch(Row.Color));
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(colName, Row.Shown ? Qt::Checked : Qt::Unchecked);
        List->addTopLevelItem(Item);
    }
    FFilling = false;
    Select(Chosen != 0 ? Chosen : 1);
    UpdateButtons();
}

// Gives the charger's number, not the row's position; the two may differ once a charger has been
// removed.
int TfrmChargers::Selected() const {
    const QTreeWidgetItem* Item = List->currentItem();
    return Item ? Item->data(colName, Qt::UserRole).toInt() : 0;
}

// A number that is not listed leaves the current row as it is.
void TfrmChargers::Select(int Number) {
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->data(colName, Qt::UserRole).toInt() == Number)
            List->setCurrentItem(List->topLevelItem(i));
}

// Selected gives 0 for no row, so "> 0" means any charger and "> 1" any but the first. Add depends
// only on how many are listed.
void TfrmChargers::UpdateButtons() {
    const int Number = Selected();
    btnAdd->setEnabled(List->topLevelItemCount() < MaxChargers);
    // Charger 1 is the monitor's own port: it stays, under its name.
    btnRemove->setEnabled(Number > 1);
    btnRename->setEnabled(Number > 1);
    btnPortSettings->setEnabled(Number > 0);
    btnCalibration->setEnabled(Number > 0);
    btnAlarms->setEnabled(Number > 0);
}

// Callers capture their locals by reference and refresh right afterwards, so RunCommand has to
// finish the command before it returns.
void TfrmChargers::Run(const std::function<void()>& Command) {
    RunCommand(Command);
}

// OnAdd returns no number, so the new charger is found by comparing the list before and after:
// with 1 and 2 before and 1, 2 and 3 after, 3 becomes the current row. If nothing was added, the
// choice Refresh restored stays.
void TfrmChargers::AddClick() {
    if (!OnAdd)
        return;
    QSet<int> Before;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        Before.insert(List->topLevelItem(i)->data(colName, Qt::UserRole).toInt());
    Run([this] { OnAdd(); });
    Refresh();
    // The new charger chosen, ready to be named and set up.
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (!Before.contains(List->topLevelItem(i)->data(colName, Qt::UserRole).toInt()))
            List->setCurrentItem(List->topLevelItem(i));
}

void TfrmChargers::RemoveClick() {
    const int Number = Selected();
    // Refuses both no choice (0) and charger 1, also when called without the button.
    if (Number <= 1 || !OnRemove)
        return;
    const QString Question = QStringLiteral("Remove %1? Its run files stay in the run log folder.")
                                 .arg(List->currentItem()->text(colName));
    if (!Ask(Question))
        return;
    Run([&] { OnRemove(Number); });
    // Refresh restores the current number, and the removed one would match no row, so the choice
    // moves to charger 1 first.
    Select(1);
    Refresh();
}

// An empty answer ends it before the hook is called; any other text is passed on unchanged.
void TfrmChargers::RenameClick() {
    const int Number = Selected();
    if (Number <= 1 || !OnRename)
        return;
    const QString Name = AskName(List->currentItem()->text(colName));
    if (Name.isEmpty())
        return;
    Run([&] { OnRename(Number, Name); });
    Refresh();
}

// Unlike removing and renaming, this is open to charger 1 too.
void TfrmChargers::PortSettingsClick() {
    const int Number = Selected();
    if (Number == 0 || !OnPortSettings)
        return;
    Run([&] { OnPortSettings(Number); });
    Refresh();
}

void TfrmChargers::CalibrationClick() {
    const int Number = Selected();
    // The row is looked up by number in the copy the list was filled from; when no row matches, no
    // dialog opens.
    const auto Row = std::find_if(FRows.begin(), FRows.end(),
                                  [Number](const TChargerRow& R) { return R.Number == Number; });
    if (Row == FRows.end() || !OnCalibrate)
        return;
    // Zero is a real reading, so only a negative LastCounts is replaced by 512 for the preview.
    TfrmCalibration Dialog(Row->Name, Row->Calibration,
                           Row->LastCounts >= 0 ? Row->LastCounts : MiddleCounts, this);
    // Confirming is not enough: a calibration the dialog still reports a problem with is dropped
    // and the old one stays.
    if (!RunCalibrationDialog(Dialog) || !Dialog.Problem().isEmpty())
        return;
    // Taken out by value, since Refresh replaces FRows and with it the row found above.
    const TTemperatureCalibration Chosen = Dialog.Calibration();
    Run([&] { OnCalibrate(Number, Chosen); });
    Refresh();
}

// Works as CalibrationClick does, with the rules passed as one text; rules with a problem never
// reach OnAlarms.
void TfrmChargers::AlarmsClick() {
    const int Number = Selected();
    const auto Row = std::find_if(FRows.begin(), FRows.end(),
                                  [Number](const TChargerRow& R) { return R.Number == Number; });
    if (Row == FRows.end() || !OnAlarms)
        return;
    TfrmAlarms Dialog(Row->Name, Row->Alarms, this);
    if (!RunAlarmsDialog(Dialog) || !Dialog.Problem().isEmpty())
        return;
    const QString Chosen = Dialog.Rules();
    Run([&] { OnAlarms(Number, Chosen); });
    Refresh();
}
