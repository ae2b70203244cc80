// A charger's alarm rules (Settings → Alarms…, and Alarms… in the Chargers dialog): the rules as
// a line of text, what each kind of rule means, and the parts that are no rule, told as they are
// typed.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmAlarms : public QDialog {
    Q_OBJECT
public:
    TfrmAlarms(const QString& Charger, const QString& Rules, QWidget* Parent = nullptr);

    // The rules as typed, trimmed.
    QString Rules() const;
    // Why some part is no rule; empty when every part is one.
    QString Problem() const;

    QLineEdit* edtRules = nullptr;
    QLabel* lblProblem = nullptr;
    QPushButton* btnOk = nullptr;

private:
    void Check();
};
