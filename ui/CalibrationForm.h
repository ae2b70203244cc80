// The "Temperature Calibration" dialog of one charger (the Chargers dialog's Calibration…): none,
// a linear scale or an NTC thermistor with its numbers, and a preview of what a reading gives
// ("512 counts = 25.0 °C") that follows every keystroke. OK only while the numbers make a
// calibration.
#pragma once

#include "calibration/calibration.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class TfrmCalibration : public QDialog {
    Q_OBJECT
public:
    // The kinds in the list's order.
    enum TKindItem { kiNone, kiLinear, kiNtc };

    // Charger names the title; Current fills the fields (the other kind's keep their defaults);
    // the preview starts at PreviewCounts (the charger's last reading, say).
    TfrmCalibration(const QString& Charger, const TTemperatureCalibration& Current,
                    int PreviewCounts, QWidget* Parent = nullptr);

    // The calibration the fields give; Problem says why, when they give none.
    TTemperatureCalibration Calibration() const;
    QString Problem() const;
    // The preview as shown.
    QString PreviewText() const;

    QComboBox* cbKind = nullptr;
    QStackedWidget* Pages = nullptr;
    QLineEdit* edGain = nullptr;
    QLineEdit* edOffset = nullptr;
    QLineEdit* edBeta = nullptr;
    QLineEdit* edNominal = nullptr;
    QLineEdit* edSeries = nullptr;
    QLineEdit* edFullScale = nullptr;
    QSpinBox* edCounts = nullptr;
    QLabel* lblPreview = nullptr;
    QDialogButtonBox* Buttons = nullptr;
    QPushButton* btnOk = nullptr;

private:
    // The numbers of the kind chosen; Why, when they make no calibration.
    TTemperatureCalibration Read(QString& Why) const;
    void UpdatePreview();
};
