// The size of a picture of a graph (Save Picture): the window's own, or a width and height in
// pixels at which the chart is drawn anew; for a vector picture also its resolution.
#pragma once

#include <QDialog>
#include <QSize>

class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;

// What the user chose last; the three graph windows share one for the program's session.
struct TPictureSize {
    bool WindowSize = true;
    QSize Pixels{1600, 900};
    int Dpi = 0; // of an SVG picture; 0: the screen's
};

class TfrmPictureSize : public QDialog {
    Q_OBJECT
public:
    // Window: the size of the picture at the window's size; Dpi: the screen's, where Last has
    // none; Svg: the resolution can be chosen.
    TfrmPictureSize(QSize Window, int ScreenDpi, bool Svg, const TPictureSize& Last,
                    QWidget* Parent = nullptr);

    TPictureSize Choice() const;

    QRadioButton* rbWindow = nullptr;
    QRadioButton* rbPixels = nullptr;
    QSpinBox* seWidth = nullptr;
    QSpinBox* seHeight = nullptr;
    QLabel* lblDpi = nullptr;
    QSpinBox* seDpi = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void Update();

    bool FSvg;
    int FLastDpi; // kept for the next SVG picture when this one has none
};
