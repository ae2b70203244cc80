/*
 * Turns window places into registry text and back, and fits stored rectangles onto the screens
 * there are now. TWindowLayout::Load passes each stored value through ParseWindowPlace and Store
 * writes through WindowPlaceText, so the two text functions must change together. The fitting
 * functions work on plain rectangles and touch neither the registry nor the layout.
 */
#include "session/layout.h"

#include "options/options.h"
#include "platform/registry.h"

#include <algorithm>

namespace {

// Far beyond any screen wall, yet far from overflowing a rectangle's sums.
constexpr int FarthestCoordinate = 1000000;

const QString Prefix = QStringLiteral("Layout");
// Shares the prefix of the window values, so no window may be named MessagesPage.
const QString PageValue = QStringLiteral("LayoutMessagesPage");

int OpenKey(TRegKey& Key, bool Write) {
    QString SubKey;
    const TRegRoot Root = SplitRegistryPath(QString::fromLatin1(ProgramOptionsKey), SubKey);
    return Write ? Key.OpenWrite(Root, SubKey) : Key.OpenRead(Root, SubKey);
}

// Widened before multiplying: two sides of 1000000 give 10^12, too much for a 32-bit int. Disjoint
// rectangles intersect to an empty one, which counts as 0.
qint64 Area(const QRect& R) {
    return R.isEmpty() ? 0 : qint64(R.width()) * R.height();
}

} // namespace

QString WindowPlaceText(const TWindowPlace& Place) {
    const QRect& G = Place.Geometry;
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(G.x())
        .arg(G.y())
        .arg(G.width())
        .arg(G.height())
        .arg(int(Place.Show));
}

bool ParseWindowPlace(const QString& Text, TWindowPlace& Place) {
    const QStringList Parts = Text.split(QLatin1Char(','));
    if (Parts.size() != 5)
        return false;
    int N[5];
    for (int I = 0; I < 5; ++I) {
        bool Ok = false;
        N[I] = Parts[I].trimmed().toInt(&Ok);
        if (!Ok || N[I] < -FarthestCoordinate || N[I] > FarthestCoordinate)
            return false;
    }
    if (N[2] <= 0 || N[3] <= 0 || N[4] < int(TWindowShow::Normal) ||
        N[4] > int(TWindowShow::Maximized))
        return false;
    // Place is written only after all five numbers have passed, so a refused text leaves it as it
    // was. "10,20,800,600,2" becomes an 800 by 600 window at 10,20, maximized.
    Place = {QRect(N[0], N[1], N[2], N[3]), TWindowShow(N[4])};
    return true;
}

QRect FitOntoScreens(const QRect& Window, const QList<QRect>& Screens) {
    if (Screens.isEmpty() || Window.isEmpty())
        return Window;
    const QRect* Best = &Screens.first();
    qint64 Covered = 0;
    for (const QRect& Screen : Screens) {
        if (Screen.contains(Window))
            return Window;
        const qint64 Overlap = Area(Screen.intersected(Window));
        if (Overlap > Covered) {
            Covered = Overlap;
            Best = &Screen;
        }
    }
    QRect Fitted(Window.topLeft(), Window.size().boundedTo(Best->size()));
    // right() is left() + width() - 1, hence the + 1. On a screen 1920 wide at 0, a window 400
    // wide at 1800 moves to 1919 - 400 + 1 = 1520. The size was bounded first, so the upper limit
    // cannot fall below the lower one, which std::clamp requires.
    Fitted.moveLeft(std::clamp(Fitted.left(), Best->left(), Best->right() - Fitted.width() + 1));
    Fitted.moveTop(std::clamp(Fitted.top(), Best->top(), Best->bottom() - Fitted.height() + 1));
    return Fitted;
}

QRect MaximizedFrame(const QRect& Frame, const QSize& Window, const QRect& Screen) {
    // Each side grows on its own: a screen of 1920 by 1040 and a window of 800 by 1100 give a
    // growth of 1120 by 0.
    const QSize Growth = (Screen.size() - Window).expandedTo(QSize(0, 0));
    return QRect(Frame.topLeft(), Frame.size() + Growth);
}

void TWindowLayout::Load(const QStringList& Names) {
    *this = TWindowLayout();
    TRegKey Key;
    QList<TRegValue> Stored;
    if (OpenKey(Key, false) != 0 || Key.Values(Stored) != 0)
        return;
    for (const QString& Name : Names) {
        const TRegValue* Value = FindRegValue(Stored, Prefix + Name);
        TWindowPlace Place;
        if (Value && Value->Type == RegSz && ParseWindowPlace(RegDataText(Value->Data), Place))
            Places.insert(Name, Place);
    }
    uint32_t Page = 0;
    if (const TRegValue* Value = FindRegValue(Stored, PageValue))
        if (Value->Type == RegDword && RegDataDword(Value->Data, Page) && Page < 100)
            MessagesPage = int(Page);
}

bool TWindowLayout::Store() const {
    QList<TRegValue> Values;
    for (auto It = Places.cbegin(); It != Places.cend(); ++It)
        Values.append({Prefix + It.key(), RegSz, RegTextData(WindowPlaceText(It.value()))});
    if (MessagesPage >= 0)
        Values.append({PageValue, RegDword, RegDwordData(uint32_t(MessagesPage))});
    TRegKey Key;
    // With nothing to write, opening the key is enough for success.
    return OpenKey(Key, true) == 0 && (Values.isEmpty() || Key.Write(Values) == 0);
}
