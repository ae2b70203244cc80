/*
 * Lets the user edit a serial port's settings in a dialog whose rows come from one table, pairing
 * each setting with its texts, a reader and a writer. The form takes the stored context, lists the
 * ports and fills each list from the port's present values. While it is open, a choice changes
 * just the pending text of its list; the port is written once the dialog is accepted, row by row
 * inside one update. Context and runner are shared by the whole program, so both must be set
 * before the dialog they are for.
 */
#include "ui/comsetup.h"

#include "serial/comport.h"
#include "serial/portlist.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace {

// One row of the dialog: the setting's label, the texts its list offers (the port list for
// cpPort, filled apart), how its text is read from a port and how a chosen text is applied.
struct TSettingRow {
    TComProperty Property;
    const char* Label;
    QStringList (*Texts)();
    QString (*Read)(const TComPort&);
    void (*Apply)(TComPort&, const QString&);
};

// Top to bottom, which is also the order the choices are applied in.
const TSettingRow Rows[] = {
    {cpPort, "Port", [] { return QStringList(); }, [](const TComPort& P) { return P.Port(); },
     [](TComPort& P, const QString& T) { P.SetPort(T); }},
    {cpBaudRate, "Baud rate", BaudRateTexts,
     [](const TComPort& P) { return BaudRateToStr(P.BaudRate()); },
     [](TComPort& P, const QString& T) { P.SetBaudRate(StrToBaudRate(T)); }},
    {cpDataBits, "Data bits", DataBitsTexts,
     [](const TComPort& P) { return DataBitsToStr(P.DataBits()); },
     [](TComPort& P, const QString& T) { P.SetDataBits(StrToDataBits(T)); }},
    {cpStopBits, "Stop bits", StopBitsTexts,
     [](const TComPort& P) { return StopBitsToStr(P.StopBits()); },
     [](TComPort& P, const QString& T) { P.SetStopBits(StrToStopBits(T)); }},
    {cpParity, "Parity", ParityBitsTexts,
     [](const TComPort& P) { return ParityBitsToStr(P.ParityBits()); },
     [](TComPort& P, const QString& T) { P.SetParityBits(StrToParityBits(T)); }},
    {cpFlowControl, "Flow control", FlowControlTexts,
     [](const TComPort& P) { return FlowControlToStr(P.FlowControlSummary()); },
     [](TComPort& P, const QString& T) { P.SetFlowControlSummary(StrToFlowControl(T)); }},
};

// The row of a setting; null for cpNone.
const TSettingRow* RowOf(TComProperty Property) {
    for (const TSettingRow& Row : Rows)
        if (Row.Property == Property)
            return &Row;
    return nullptr;
}

// Empty for cpNone and for cpPort, so the pending text of such a list starts out empty.
QStringList MemberTexts(TComProperty Property) {
    const TSettingRow* Row = RowOf(Property);
    return Row ? Row->Texts() : QStringList();
}

TPortSetupContext& Context() {
    static TPortSetupContext Next;
    return Next;
}

// Holds no function until one is set; RunPortSetupDialog then falls back to exec.
std::function<int(TComSetupFrm&)>& Runner() {
    static std::function<int(TComSetupFrm&)> Run;
    return Run;
}

// The size must be final before the middle is computed, hence adjustSize first. On a free area of
// 1920 by 1040 at the origin, a 400 by 300 window goes to 959 - 199 = 760 and 519 - 149 = 370.
void CentreOnScreen(QWidget& Window) {
    Window.adjustSize();
    if (const QScreen* Screen = Window.screen())
        Window.move(Screen->availableGeometry().center() - Window.rect().center());
}

} // namespace

// --- TComComboBox ----------------------------------------------------------------------------

TComComboBox::TComComboBox(TComProperty Property, QWidget* Parent)
    : QComboBox(Parent), FComProperty(Property), FPending(MemberTexts(Property).value(0)) {
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, &TComComboBox::Chosen);
}

void TComComboBox::SetEntries(const QStringList& Entries) {
    // Filling the list must not choose anything by itself.
    const QSignalBlocker Blocker(this);
    clear();
    addItems(Entries);
    // Adding to an empty list can make its first entry current, so the selection is cleared;
    // UpdateSettings picks the port's own value afterwards.
    setCurrentIndex(-1);
}

// An entry keeps its plain name as user data, which becomes the pending value, and its device one
// role higher, for UpdateSettings to compare. Name port-a on device ttyUSB0, without details and
// used by Charger 2, shows as "port-a (ttyUSB0) [used by Charger 2]" but is applied as port-a.
void TComComboBox::SetPortEntries(const std::vector<TPortEntry>& Entries,
                                  const QMap<QString, QString>& UsedBy) {
    const QSignalBlocker Blocker(this);
    clear();
    for (const TPortEntry& Entry : Entries) {
        QString Shown = Entry.Name;
        if (Entry.Name != Entry.Device)
            Shown += QStringLiteral(" (") + Entry.Device + QLatin1Char(')');
        if (!Entry.Details.isEmpty())
            Shown += QStringLiteral(" \u2014 ") + Entry.Details;
        for (auto It = UsedBy.cbegin(); It != UsedBy.cend(); ++It)
            if (SamePort(It.key(), Entry.Name) || SamePort(It.key(), Entry.Device))
                Shown += QStringLiteral(" [used by %1]").arg(It.value());
        addItem(Shown, Entry.Name);
        setItemData(count() - 1, Entry.Device, Qt::UserRole + 1);
    }
    setCurrentIndex(-1);
    // A path not listed (a link of the user's, a port the system does not list) may be typed.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Unique, so that filling the list a second time does not connect the slot twice.
    connect(this, &QComboBox::editTextChanged, this, &TComComboBox::Typed, Qt::UniqueConnection);
}

// Picking an entry of the editable list changes the edit text too, to the decorated one. Comparing
// with the current entry tells that case apart and takes its plain name; other text counts as a
// typed path.
void TComComboBox::Typed(const QString& Text) {
    if (currentIndex() >= 0 && Text == itemText(currentIndex()))
        FPending = EntryValue(currentIndex());
    else
        FPending = Text.trimmed();
}

void TComComboBox::UpdateSettings(const TComPort& Port) {
    const QString Text = SettingText(Port);
    int Index = findText(Text, Qt::MatchFixedString);
    // The shown text of a port may carry its device, details and user, so a miss by text is
    // followed by a search of the names and devices behind the entries; the first match ends it.
    if (FComProperty == cpPort)
        for (int I = 0; I < count() && Index < 0; ++I)
            if (SamePort(Text, itemData(I).toString()) ||
                SamePort(Text, itemData(I, Qt::UserRole + 1).toString()))
                Index = I; // its stable name, or its device: the same adapter
    // A stored port that the system does not list now (an adapter unplugged) stays the choice,
    // so that OK without a change keeps it.
    if (Index < 0 && FComProperty == cpPort && !Text.isEmpty()) {
        const QSignalBlocker Blocker(this);
        addItem(Text + QStringLiteral(" (not present)"), Text);
        Index = count() - 1;
    }
    setCurrentIndex(Index);
    // Set here as well, because setCurrentIndex sends no signal when that index is already the
    // current one.
    if (Index >= 0)
        FPending = EntryValue(Index);
}

void TComComboBox::Chosen(int Index) {
    if (Index >= 0)
        FPending = EntryValue(Index);
}

// Data wins over text: "COM7 (not present)" gives COM7. The lists filled by SetEntries store no
// data, so there the text itself is the value.
QString TComComboBox::EntryValue(int Index) const {
    const QVariant Value = itemData(Index);
    return Value.isValid() ? Value.toString() : itemText(Index);
}

QString TComComboBox::SettingText(const TComPort& Port) const {
    const TSettingRow* Row = RowOf(FComProperty);
    return Row ? Row->Read(Port) : QString();
}

void TComComboBox::ApplySettings(TComPort& Port) const {
    if (const TSettingRow* Row = RowOf(FComProperty))
        Row->Apply(Port, FPending);
}

// --- TComSetupFrm ----------------------------------------------------------------------------

TComSetupFrm::TComSetupFrm(TComPort& Port, QWidget* Parent) : QDialog(Parent), FPort(Port) {
    // Taking the context empties it at once, so a failure while listing the ports cannot pass this
    // charger's title and marks on to the next dialog.
    const TPortSetupContext For = std::exchange(Context(), TPortSetupContext());
    // First: a registry error leaves no half-built window behind.
    const std::vector<TPortEntry> Ports = ListPortEntries(
        For.StableFolder.isEmpty() ? QString::fromLatin1(StablePortFolder) : For.StableFolder);

    setObjectName(QStringLiteral("ComSetupFrm"));
    setWindowTitle(For.Charger.isEmpty() ? QStringLiteral("Setup")
                                         : QStringLiteral("Setup \u2014 ") + For.Charger);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* Group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto* Form = new QFormLayout(Group);
    for (size_t I = 0; I < FCombos.size(); ++I) {
        auto* Combo = new TComComboBox(Rows[I].Property, Group);
        Combo->setObjectName(QStringLiteral("Combo") +
                             QString::fromLatin1(Rows[I].Label).remove(' '));
        Combo->setAccessibleName(QString::fromLatin1(Rows[I].Label));
        if (Rows[I].Property == cpPort)
            Combo->SetPortEntries(Ports, For.UsedBy);
        else
            Combo->SetEntries(Rows[I].Texts());
        // Has to follow the filling, since the port's value is looked up among the entries.
        Combo->UpdateSettings(Port);
        Form->addRow(QString::fromLatin1(Rows[I].Label), Combo);
        FCombos[I] = Combo;
    }

    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Ok->setDefault(true);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(Ok);
    Buttons->addWidget(Cancel);
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(Group);
    Main->addLayout(Buttons);
    Main->setSizeConstraint(QLayout::SetFixedSize);
}

TComComboBox* TComSetupFrm::Combo(TComProperty Property) const {
    for (TComComboBox* Combo : FCombos)
        if (Combo->ComProperty() == Property)
            return Combo;
    return nullptr;
}

// EndUpdate must match BeginUpdate on both ways out. The last call stands outside the try, so an
// exception from it does not lead to a second EndUpdate. When a row throws, the rows below it are
// not applied and the caller gets the exception.
void TComSetupFrm::ApplySettings() {
    FPort.BeginUpdate();
    try {
        for (const TComComboBox* Combo : FCombos)
            Combo->ApplySettings(FPort);
    } catch (...) {
        FPort.EndUpdate();
        throw;
    }
    FPort.EndUpdate();
}

// --- running it ------------------------------------------------------------------------------

void RunPortSetupDialog(TComPort& Port) {
    TComSetupFrm Form(Port, QApplication::activeWindow());
    CentreOnScreen(Form);
    const int Result = Runner() ? Runner()(Form) : Form.exec();
    // Another result, such as Cancel or the close button, leaves the port untouched.
    if (Result == QDialog::Accepted)
        Form.ApplySettings();
}

// Replaces a context that no dialog has taken yet; they do not queue up.
void SetPortSetupContext(const TPortSetupContext& For) {
    Context() = For;
}

// An empty function brings back QDialog::exec.
void SetPortSetupRunner(std::function<int(TComSetupFrm&)> Run) {
    Runner() = std::move(Run);
}

void InstallPortSetupDialog() {
    TComPort::SetSetupDialog(RunPortSetupDialog);
}
