// The window layout: its text form, damaged values, its storage, and fitting a stored geometry
// onto the screens there are now.
#include "session/layout.h"

#include "testregistry.h"

#include <gtest/gtest.h>

namespace {

// Checks how a stored window layout comes back into use: fitted onto the present screens, sized
// for a maximized window, turned into text and read again, and kept in the registry. The geometry
// tests work on plain rectangles and need no window. The text tests and the storage tests both
// hold that a damaged value is refused without spoiling anything else. In the fitting cases a
// window moves no further than it must: on a screen 1920 wide, one 800 wide that stood at 2000
// ends at 1120.
TEST(Layout, FittingOntoTheScreens) {
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    const struct {
        const char* what;
        QRect window;
        QList<QRect> screens;
        QRect want;
    } cases[] = {
        {"whole on the first screen stays",
         {100, 100, 800, 600},
         {left, right},
         {100, 100, 800, 600}},
        {"whole on the second screen stays",
         {2000, 50, 800, 600},
         {left, right},
         {2000, 50, 800, 600}},
        {"on an unplugged monitor: onto the first",
         {2000, 50, 800, 600},
         {left},
         {1120, 50, 800, 600}},
        {"far away: onto the first", {-9000, -9000, 800, 600}, {right, left}, {1920, 0, 800, 600}},
        {"astride: onto the screen it covers most",
         {1800, 100, 800, 600},
         {left, right},
         {1920, 100, 800, 600}},
        {"hanging off the bottom", {100, 900, 800, 600}, {left}, {100, 480, 800, 600}},
        {"larger than the screen: made to fit", {-50, -50, 2500, 1500}, {left}, {0, 0, 1920, 1080}},
        {"no screens: unchanged", {5000, 5000, 800, 600}, {}, {5000, 5000, 800, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitOntoScreens(c.window, c.screens), c.want) << c.what;
}

TEST(Layout, TheFrameOfAWindowToBeMaximized) {
    const QRect screen(1920, 0, 1280, 1000); // a second screen: its place plays no part
    // What the window has beyond its frame is taken off the screen size. A window of 500 by 400
    // around a frame of 480 by 300 needs 20 and 100 more, so a screen of 1280 by 1000 leaves 1260
    // by 900. The second row starts from that result and must not grow again.
    const struct {
        const char* what;
        QRect frame;
        QSize window;
        QRect want;
    } cases[] = {
        {"grown by what the window lacks", {0, 0, 480, 300}, {500, 400}, {0, 0, 1260, 900}},
        {"already maximized", {0, 0, 1260, 900}, {1280, 1000}, {0, 0, 1260, 900}},
        {"larger than the screen: never smaller",
         {0, 0, 1400, 900},
         {1420, 1000},
         {0, 0, 1400, 900}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaximizedFrame(c.frame, c.window, screen), c.want) << c.what;
}

TEST(Layout, PlacesReadBackAndDamagedTextsAreRefused) {
    for (const TWindowPlace& place : {TWindowPlace{{163, 328, 784, 555}, TWindowShow::Normal},
                                      TWindowPlace{{-1200, 40, 300, 200}, TWindowShow::Minimized},
                                      TWindowPlace{{0, 0, 1, 1}, TWindowShow::Maximized}}) {
        TWindowPlace back;
        ASSERT_TRUE(ParseWindowPlace(WindowPlaceText(place), back));
        EXPECT_EQ(back, place);
    }
    // A valid text has exactly five whole numbers: a place that may be negative, a width and
    // height above zero and within bounds, and a state from 0 to 2.
    for (const char* damaged :
         {"", "1,2,3,4", "1,2,3,4,0,5", "1,2,0,4,0", "1,2,3,-4,0", "1,2,3,4,3", "1,2,3,4,-1",
          "a,2,3,4,0", "1.5,2,3,4,0", "99999999999,2,3,4,0", "1,2,3,2000000,0", ",,,,"}) {
        // The sevens would show a parser that writes to its result before the whole text has
        // proved valid.
        TWindowPlace place{{7, 7, 7, 7}, TWindowShow::Normal};
        EXPECT_FALSE(ParseWindowPlace(damaged, place)) << damaged;
        EXPECT_EQ(place.Geometry, QRect(7, 7, 7, 7)) << damaged;
    }
}

class LayoutStorage : public ::testing::Test, protected TTestRegistry {};

TEST_F(LayoutStorage, StoredUnderTheOptionsKeyAndDamagedValuesIgnored) {
    TWindowLayout layout;
    layout.Places.insert("Main", {{10, 20, 700, 500}, TWindowShow::Maximized});
    layout.Places.insert("Messages", {{0, 0, 300, 200}, TWindowShow::Minimized});
    layout.MessagesPage = 2;
    ASSERT_TRUE(layout.Store());
    EXPECT_TRUE(FileText().contains("\"LayoutMain\"=\"10,20,700,500,2\""))
        << FileText().toStdString();

    TWindowLayout loaded;
    // VoltageGraph was never stored, so asking for it must add no entry, or the comparison of
    // Places fails.
    loaded.Load({"Main", "Messages", "VoltageGraph"});
    EXPECT_EQ(loaded.Places, layout.Places);
    EXPECT_EQ(loaded.MessagesPage, 2);

    // LayoutMain has the wrong type, LayoutMessages too few numbers, and the page is a text where
    // a number belongs, so it reads as -1. Since loaded still holds the earlier layout, this also
    // shows that Load discards old places.
    WriteFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor]\n"
              "\"LayoutMain\"=dword:00000001\n\"LayoutMessages\"=\"1,2,3\"\n"
              "\"LayoutVoltageGraph\"=\"5,6,70,80,0\"\n\"LayoutMessagesPage\"=\"1\"\n");
    loaded.Load({"Main", "Messages", "VoltageGraph"});
    EXPECT_EQ(loaded.Places.keys(), QStringList{"VoltageGraph"});
    EXPECT_EQ(loaded.Places.value("VoltageGraph").Geometry, QRect(5, 6, 70, 80));
    EXPECT_EQ(loaded.MessagesPage, -1);

    SetRegistryFile(Dir.filePath("none.reg"));
    loaded.Load({"Main"});
    EXPECT_TRUE(loaded.IsEmpty());
}

} // namespace
