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

struct TListInfo {
    TComProperty Property;
    const char* Label;
};

// Top to bottom, which is also the order the choices are applied in.
const TListInfo Lists[6] = {{cpPort, "Port"},          {cpBaudRate, "Baud rate"},
                            {cpDataBits, "Data bits"}, {cpStopBits, "Stop bits"},
                            {cpParity, "Parity"},      {cpFlowControl, "Flow control"}};

QStringList MemberTexts(TComProperty Property) {
    switch (Property) {
    case cpBaudRate:
        return BaudRateTexts();
    case cpDataBits:
        return DataBitsTexts();
    case cpStopBits:
        return StopBitsTexts();
    case cpParity:
        return ParityBitsTexts();
    case cpFlowControl:
        return FlowControlTexts();
    default:
        return QStringList();
    }
}

std::function<int(TComSetupFrm&)>& Runner() {
    static std::function<int(TComSetupFrm&)> Run;
    return Run;
}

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
    setCurrentIndex(-1);
}

void TComComboBox::UpdateSettings(const TComPort& Port) {
    const QString Text = SettingText(Port);
    int Index = findText(Text, Qt::MatchFixedString);
    // A stored port that the system does not list now (an adapter unplugged) stays the choice,
    // so that OK without a change keeps it.
    if (Index < 0 && FComProperty == cpPort && !Text.isEmpty()) {
        const QSignalBlocker Blocker(this);
        addItem(Text + QStringLiteral(" (not present)"), Text);
        Index = count() - 1;
    }
    setCurrentIndex(Index);
    if (Index >= 0)
        FPending = EntryValue(Index);
}

void TComComboBox::Chosen(int Index) {
    if (Index >= 0)
        FPending = EntryValue(Index);
}

QString TComComboBox::EntryValue(int Index) const {
    const QVariant Value = itemData(Index);
    return Value.isValid() ? Value.toString() : itemText(Index);
}

QString TComComboBox::SettingText(const TComPort& Port) const {
    switch (FComProperty) {
    case cpPort:
        return Port.Port();
    case cpBaudRate:
        return BaudRateToStr(Port.BaudRate());
    case cpDataBits:
        return DataBitsToStr(Port.DataBits());
    case cpStopBits:
        return StopBitsToStr(Port.StopBits());
    case cpParity:
        return ParityBitsToStr(Port.ParityBits());
    case cpFlowControl:
        return FlowControlToStr(Port.FlowControlSummary());
    default:
        return QString();
    }
}

void TComComboBox::ApplySettings(TComPort& Port) const {
    switch (FComProperty) {
    case cpPort:
        Port.SetPort(FPending);
        break;
    case cpBaudRate:
        Port.SetBaudRate(StrToBaudRate(FPending));
        break;
    case cpDataBits:
        Port.SetDataBits(StrToDataBits(FPending));
        break;
    case cpStopBits:
        Port.SetStopBits(StrToStopBits(FPending));
        break;
    case cpParity:
        Port.SetParityBits(StrToParityBits(FPending));
        break;
    case cpFlowControl:
        Port.SetFlowControlSummary(StrToFlowControl(FPending));
        break;
    default:
        break;
    }
}

// --- TComSetupFrm ----------------------------------------------------------------------------

TComSetupFrm::TComSetupFrm(TComPort& Port, QWidget* Parent) : QDialog(Parent), FPort(Port) {
    QStringList Ports;
    ListSerialPorts(Ports); // first: a registry error leaves no half-built window behind

    setObjectName(QStringLiteral("ComSetupFrm"));
    setWindowTitle(QStringLiteral("Setup"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* Group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto* Rows = new QFormLayout(Group);
    for (size_t I = 0; I < FCombos.size(); ++I) {
        auto* Combo = new TComComboBox(Lists[I].Property, Group);
        Combo->SetEntries(Lists[I].Property == cpPort ? Ports : MemberTexts(Lists[I].Property));
        Combo->UpdateSettings(Port);
        Rows->addRow(QString::fromLatin1(Lists[I].Label), Combo);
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
    if (Result == QDialog::Accepted)
        Form.ApplySettings();
}

void SetPortSetupRunner(std::function<int(TComSetupFrm&)> Run) {
    Runner() = std::move(Run);
}

void InstallPortSetupDialog() {
    TComPort::SetSetupDialog(RunPortSetupDialog);
}
