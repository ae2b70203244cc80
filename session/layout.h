// The window layout kept between runs: where each window was and whether it was minimized or
// maximized, under the program's options key, one text value a window ("Layout" + its name:
// "x,y,width,height,show"), and the page of the Messages window.
#pragma once

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

enum class TWindowShow { Normal, Minimized, Maximized };

struct TWindowPlace {
    QRect Geometry; // the normal geometry, also while minimized or maximized
    TWindowShow Show = TWindowShow::Normal;

    bool operator==(const TWindowPlace& Other) const {
        return Geometry == Other.Geometry && Show == Other.Show;
    }
};

QString WindowPlaceText(const TWindowPlace& Place);
// False for anything but five whole numbers with a size above 0, coordinates a screen could
// have and a known show state: a damaged value is left alone rather than half used.
bool ParseWindowPlace(const QString& Text, TWindowPlace& Place);

// Window moved (and made smaller where it is larger) so that it lies whole on one of Screens:
// the one it covers most, else the first (the primary screen). Unchanged when it lies whole on
// one already, or when there are no screens.
QRect FitOntoScreens(const QRect& Window, const QList<QRect>& Screens);

// The inside of a window once it is maximized on Screen (its available geometry): Frame, the
// inside as it is now, grown by what the window's outer size (Window) lacks of the screen's, never
// made smaller. Children placed before a maximized window reaches its size are fitted onto this.
QRect MaximizedFrame(const QRect& Frame, const QSize& Window, const QRect& Screen);

class TWindowLayout {
public:
    QMap<QString, TWindowPlace> Places; // by window name
    int MessagesPage = -1;              // -1: none stored

    bool IsEmpty() const { return Places.isEmpty() && MessagesPage < 0; }
    // Reads the places of the named windows; damaged or missing ones are left out.
    void Load(const QStringList& Names);
    // Writes every place and the page; false when the registry refuses.
    bool Store() const;
};
