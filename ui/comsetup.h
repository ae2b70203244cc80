// The port setup dialog "Setup" and its lists.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QMap>

#include <array>
#include <functional>
#include <vector>

class TComPort;
struct TPortEntry;

// What the next setup dialog is for: the charger it sets up (in its title), the ports the other
// chargers use (port name -> charger name, marked in the list), where the stable names are.
struct TPortSetupContext {
    QString Charger;
    QMap<QString, QString> UsedBy;
    QString StableFolder;
};
void SetPortSetupContext(const TPortSetupContext& Context);

// The setting a list edits.
enum TComProperty { cpNone, cpPort, cpBaudRate, cpDataBits, cpStopBits, cpParity, cpFlowControl };

// A drop-down list bound to one setting of a port. Its entries can only be chosen; the choice is
// kept as a pending value until ApplySettings.
class TComComboBox : public QComboBox {
    Q_OBJECT
public:
    TComComboBox(TComProperty Property, QWidget* Parent = nullptr);

    TComProperty ComProperty() const { return FComProperty; }
    // Entries for the bound setting: the texts of its members, the port list for cpPort.
    void SetEntries(const QStringList& Entries);
    // The port list: each entry shows its name, what the adapter says of itself and the charger
    // that uses it already; choosing one takes its name. A path can be typed as well.
    void SetPortEntries(const std::vector<TPortEntry>& Entries,
                        const QMap<QString, QString>& UsedBy);
    // Selects the port's current setting (ignoring case) and takes it as the pending value;
    // shows no selection when it is not listed, except that a port name not listed gets an
    // entry "<name> (not present)" of its own.
    void UpdateSettings(const TComPort& Port);
    // Sets the pending value on the port.
    void ApplySettings(TComPort& Port) const;
    QString PendingText() const { return FPending; }

private:
    QString SettingText(const TComPort& Port) const;
    // The setting an entry stands for: its text, or the name behind a "(not present)" entry.
    QString EntryValue(int Index) const;
    void Chosen(int Index);
    void Typed(const QString& Text);

    TComProperty FComProperty;
    QString FPending; // a member's text, or the port name
};

class TComSetupFrm : public QDialog {
    Q_OBJECT
public:
    // Builds the lists from the port's settings; the port list errors ("Registry error") pass on.
    explicit TComSetupFrm(TComPort& Port, QWidget* Parent = nullptr);

    TComComboBox* Combo(TComProperty Property) const;
    // The six pending values in one batch: port, baud rate, data bits, stop bits, parity, flow.
    void ApplySettings();

private:
    TComPort& FPort;
    std::array<TComComboBox*, 6> FCombos{}; // one a row, top to bottom
};

// Shows the dialog for Port (as the last SetPortSetupContext says, which it then forgets) and
// applies the choices on OK. The dialog is shown by Run, normally
// QDialog::exec; tests give a function that makes the choices and closes it instead.
void RunPortSetupDialog(TComPort& Port);
void SetPortSetupRunner(std::function<int(TComSetupFrm&)> Run);

// Makes TComPort::EditPortSettings show this dialog. Called once at program start.
void InstallPortSetupDialog();
