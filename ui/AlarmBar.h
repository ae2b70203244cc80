// The bar across the top of the main window: one line per active alarm, red for alarms and amber
// for notices (paler once acknowledged), and Acknowledge. Its owner hides it while nothing is
// active.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

struct TAlarmBarLine {
    QString Text;
    bool Notice = false;
    bool Acknowledged = false;
};

class TAlarmBar : public QWidget {
    Q_OBJECT
public:
    explicit TAlarmBar(QWidget* Parent = nullptr);

    // The lines now.
    void SetLines(const std::vector<TAlarmBarLine>& Lines);
    QStringList Texts() const;

    std::function<void()> OnAcknowledge;
    QPushButton* btnAcknowledge = nullptr;

private:
    QVBoxLayout* FLines = nullptr;
    std::vector<QLabel*> FLabels;
};
