/*
 * Asks for the size of a picture and gives it back as a TPictureSize. The constructor fills the
 * controls from the last choice, Update() opens the two side boxes while the width and height are
 * chosen, and Choice() reads everything back, the values not in use included, so that they can be
 * offered next time.
 */
#include "ui/PictureSizeForm.h"

#include "chart/view/view.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int MinSide = 100; // below, no chart has room for its axes
constexpr int MinDpi = 30, MaxDpi = 2400;

// The range is set before the value, so a side outside it is pulled to the nearest limit: a last
// width of 50 comes up as 100. The box has no parent yet; the dialog's layout gives it one.
QSpinBox* SideBox(const char* Name, const char* Accessible, int Value) {
    auto* Box = new QSpinBox;
    Box->setObjectName(Name);
    Box->setAccessibleName(Accessible);
    Box->setRange(MinSide, MaxPictureSide);
    Box->setSuffix(QStringLiteral(" px"));
    Box->setValue(Value);
    return Box;
}

} // namespace

TfrmPictureSize::TfrmPictureSize(QSize Window, int ScreenDpi, bool Svg, const TPictureSize& Last,
                                 QWidget* Parent)
    : QDialog(Parent), FSvg(Svg), FLastDpi(Last.Dpi) {
    setObjectName(QStringLiteral("frmPictureSize"));
    setWindowTitle(QStringLiteral("Picture Size"));
    rbWindow = new QRadioButton(QStringLiteral("The window's size (%1 \u00D7 %2 pixels)")
                                    .arg(Window.width())
                                    .arg(Window.height()));
    rbWindow->setObjectName(QStringLiteral("rbWindow"));
    rbPixels = new QRadioButton(QStringLiteral("Width \u00D7 height:"));
    rbPixels->setObjectName(QStringLiteral("rbPixels"));
    seWidth = SideBox("seWidth", "Width", Last.Pixels.width());
    seHeight = SideBox("seHeight", "Height", Last.Pixels.height());
    (Last.WindowSize ? rbWindow : rbPixels)->setChecked(true);

    lblDpi = new QLabel(QStringLiteral("Resolution of the SVG picture:"));
    lblDpi->setObjectName(QStringLiteral("lblDpi"));
    seDpi = new QSpinBox;
    seDpi->setObjectName(QStringLiteral("seDpi"));
    seDpi->setAccessibleName(QStringLiteral("Resolution, dots per inch"));
    seDpi->setRange(MinDpi, MaxDpi);
    seDpi->setSuffix(QStringLiteral(" dpi"));
    // A last choice of 0 takes the screen's resolution. Either is clamped to the box's range: 0
    // with a screen of 96 gives 96, while a last choice of 20 gives 30.
    seDpi->setValue(std::clamp(Last.Dpi > 0 ? Last.Dpi : ScreenDpi, MinDpi, MaxDpi));
    lblDpi->setBuddy(seDpi);
    // For other pictures the resolution is hidden, not left out, so the pointers to its controls
    // hold in both cases.
    lblDpi->setVisible(Svg);
    seDpi->setVisible(Svg);

    auto* Pixels = new QHBoxLayout;
    Pixels->addWidget(rbPixels);
    Pixels->addWidget(seWidth);
    auto* Times = new QLabel(QStringLiteral("\u00D7"));
    Times->setObjectName(QStringLiteral("lblTimes"));
    Pixels->addWidget(Times);
    Pixels->addWidget(seHeight);
    Pixels->addStretch();
    auto* Dpi = new QHBoxLayout;
    Dpi->addWidget(lblDpi);
    Dpi->addWidget(seDpi);
    Dpi->addStretch();

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Save"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(rbWindow);
    Layout->addLayout(Pixels);
    Layout->addLayout(Dpi);
    Layout->addWidget(Buttons);
    // The layouts make both radio buttons children of this dialog, where they exclude each other;
    // the toggled signal of one thus tells of a change either way.
    connect(rbPixels, &QRadioButton::toggled, this, [this] { Update(); });
    // The button was checked before the connection was made, so the first state of the boxes has
    // to be set by hand.
    Update();
}

// Disabled boxes keep their numbers, so switching to the window's size and back loses nothing.
void TfrmPictureSize::Update() {
    seWidth->setEnabled(rbPixels->isChecked());
    seHeight->setEnabled(rbPixels->isChecked());
}

TPictureSize TfrmPictureSize::Choice() const {
    TPictureSize Choice;
    Choice.WindowSize = rbWindow->isChecked();
    // Read even when the window's size is chosen, so the numbers entered are part of the choice
    // handed on.
    Choice.Pixels = QSize(seWidth->value(), seHeight->value());
    // Without an SVG picture the last value passes through as it came, not as the box clamped it:
    // a 0 stays 0 and goes on meaning the screen's resolution.
    Choice.Dpi = FSvg ? seDpi->value() : FLastDpi;
    return Choice;
}
