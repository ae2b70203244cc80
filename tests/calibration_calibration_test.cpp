// Temperature calibrations: a 10 kOhm, beta 3950 thermistor against values worked out by hand
// from its beta curve, linear scales, readings that give no temperature, the extremes of a run
// whose temperature falls with the counts, and the stored text read back or refused with a reason.
#include "calibration/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// NaN compares unequal to everything, itself included, so the tests below check for it with
// std::isnan; an EXPECT_EQ against this constant would fail even for the right result.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The series resistor equals the resistance at 25 degrees, so at that temperature the divider
// gives exactly half of full scale: 1023 / 2 = 511.5 counts. Several tests lean on that point
// because it needs no rounding.
TTemperatureCalibration Ntc10k() {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Ntc;
    c.Beta = 3950;
    c.NominalOhms = 10000;
    c.SeriesOhms = 10000;
    c.FullScale = 1023;
    return c;
}

// Degrees are gain x counts + offset: Linear(0.5, -20) turns 100 counts into 30. The tests that
// parse texts also use Linear(3, 3) as a value that none of their texts describe.
TTemperatureCalibration Linear(double gain, double offset) {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Linear;
    c.Gain = gain;
    c.Offset = offset;
    return c;
}

// The thermistor is the lower half of the divider, so counts = full scale x R / (R + series). For
// 0 degrees that is 1023 x 33620 / 43620 = 788.47, and a warmer thermistor reads lower.
TEST(TemperatureCalibration, KnownReadingsGiveTheirDegrees) {
    // Thermistor readings from R = 10k x exp(3950 (1/T - 1/298.15)) and the divider, by hand:
    // 0 degrees is 33620 Ohm, 50 degrees 3588 Ohm, 100 degrees 697.6 Ohm.
    const struct {
        const char* name;
        TTemperatureCalibration calibration;
        double counts;
        double celsius;
        // The thermistor counts worked out by hand are rounded to two decimals, hence the looser
        // tolerances there. A tolerance of 0 asks for the exact double, which the linear cases can
        // give.
        double tolerance;
    } cases[] = {
        {"ntc at 25: the halves of the divider equal", Ntc10k(), 511.5, 25.0, 1e-9},
        {"ntc at 0", Ntc10k(), 788.47, 0.0, 0.02},
        {"ntc at 50", Ntc10k(), 270.13, 50.0, 0.02},
        {"ntc at 100", Ntc10k(), 66.71, 100.0, 0.05},
        {"ntc, a series resistor of half the value",
         [] {
             TTemperatureCalibration c = Ntc10k();
             // With 5000 Ohm in series the thermistor's 10000 Ohm at 25 degrees takes two thirds
             // of the divider: 1023 x 10000 / 15000 = 682 counts.
             c.SeriesOhms = 5000;
             return c;
         }(),
         682.0, 25.0, 0.01},
        {"linear", Linear(0.5, -20), 100, 30, 0},
        {"linear at 0 counts: the offset", Linear(0.5, -20), 0, -20, 0},
        {"linear falling", Linear(-0.25, 125), 400, 25, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty Problem() means the numbers make a usable calibration. A failure here ends the
        // whole test, since the conversions after it would mean nothing.
        ASSERT_TRUE(c.calibration.Problem().isEmpty());
        EXPECT_NEAR(c.calibration.Celsius(c.counts), c.celsius, c.tolerance);
        // And back: the reading of that temperature.
        EXPECT_NEAR(c.calibration.Counts(c.calibration.Celsius(c.counts)), c.counts, 1e-6);
    }
}

// An input can be a finite number and still have no temperature. At 1e-300 counts the resistance
// is about 1e-299 Ohm, and the beta formula gives 1/T of about -0.17, a negative absolute
// temperature. In the last case 1e300 x 1e300 overflows to infinity, which must come out as NaN
// too.
TEST(TemperatureCalibration, ReadingsWithoutATemperatureAreNaN) {
    const struct {
        const char* name;
        TTemperatureCalibration calibration;
        double counts;
    } cases[] = {
        {"no calibration", TTemperatureCalibration(), 300},
        {"ntc shorted", Ntc10k(), 0},
        {"ntc open: full scale", Ntc10k(), 1023},
        {"ntc beyond full scale", Ntc10k(), 40000},
        {"ntc below 0", Ntc10k(), -3},
        {"ntc, a count no real resistance gives above 0 K", Ntc10k(), 1e-300},
        {"ntc NaN", Ntc10k(), NaN},
        {"ntc infinite", Ntc10k(), Inf},
        {"linear infinite", Linear(1, 0), -Inf},
        {"linear overflowing", Linear(1e300, 0), 1e300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::isnan(c.calibration.Celsius(c.counts)));
    }
    EXPECT_FALSE(TTemperatureCalibration().Calibrated());
    // The way back has the same limits: -274 degrees lies below absolute zero at -273.15, so no
    // count belongs to it.
    EXPECT_TRUE(std::isnan(Ntc10k().Counts(-274)));
    EXPECT_TRUE(std::isnan(TTemperatureCalibration().Counts(20)));
}

// A thermistor's highest temperature is at the run's lowest count.
TEST(TemperatureCalibration, TheExtremesOfARunFollowTheSlope) {
    const TTemperatureCalibration ntc = Ntc10k();
    EXPECT_FALSE(ntc.Rising());
    // The arguments are the run's lowest and highest count, in that order. With a falling curve
    // the lowest count, 270.13, gives the highest temperature.
    EXPECT_NEAR(ntc.HighestCelsius(270.13, 511.5), 50.0, 0.02);
    EXPECT_NEAR(ntc.LowestCelsius(270.13, 511.5), 25.0, 1e-9);
    const TTemperatureCalibration up = Linear(0.5, -20);
    EXPECT_TRUE(up.Rising());
    EXPECT_EQ(up.HighestCelsius(100, 200), 80);
    EXPECT_EQ(up.LowestCelsius(100, 200), 30);
    const TTemperatureCalibration down = Linear(-0.5, 200);
    // A negative gain swaps the ends as the thermistor does: -0.5 x 100 + 200 = 150 is the
    // highest, from the lowest count.
    EXPECT_EQ(down.HighestCelsius(100, 200), 150);
    EXPECT_EQ(down.LowestCelsius(100, 200), 100);
    // The open thermistor's full scale was a run's highest count: its lowest temperature is
    // not known, its highest still is.
    EXPECT_TRUE(std::isnan(ntc.LowestCelsius(511.5, 1023)));
    EXPECT_NEAR(ntc.HighestCelsius(511.5, 1023), 25.0, 1e-9);
}

TEST(TemperatureCalibration, TheStoredTextReadsBackTheSameNumbers) {
    TTemperatureCalibration odd = Ntc10k();
    odd.Beta = 3435.1;
    odd.NominalOhms = 4.7e3;
    // The sum is 0.30000000000000004 as a double, which takes 17 significant digits to read back
    // exactly; a text written with fewer would fail the comparison below.
    odd.SeriesOhms = 0.1 + 0.2; // no short decimal
    odd.FullScale = 65535;
    const TTemperatureCalibration cases[] = {TTemperatureCalibration(), Ntc10k(), odd,
                                             Linear(0.1, -40), Linear(-1e-7, 1e9)};
    for (const TTemperatureCalibration& c : cases) {
        SCOPED_TRACE(c.Text().toStdString());
        // Starting from a calibration unlike any case shows that Parse really writes its result,
        // also for "none", where an untouched default would pass unnoticed.
        TTemperatureCalibration read = Linear(3, 3);
        QString why;
        ASSERT_TRUE(TTemperatureCalibration::Parse(c.Text(), read, why)) << why.toStdString();
        EXPECT_EQ(read, c);
        EXPECT_TRUE(why.isEmpty());
    }
    // These spellings are what the charger store keeps in the registry, so a renamed word would
    // leave calibrations already stored unreadable.
    EXPECT_EQ(Ntc10k().Text(), "ntc beta=3950 r25=10000 series=10000 fullscale=1023");
    EXPECT_EQ(Linear(0.125, -40).Text(), "linear gain=0.125 offset=-40");
    EXPECT_EQ(TTemperatureCalibration().Text(), "none");

    // Written by hand: any order, case and spacing; no text at all is none.
    const struct {
        const char* text;
        TTemperatureCalibration want;
    } typed[] = {
        {"  NTC   fullscale=1023 series=1e4\tr25=10000 beta=3950 ", Ntc10k()},
        {"Linear offset=-40 Gain=.125", Linear(0.125, -40)},
        {"", TTemperatureCalibration()},
        {"   ", TTemperatureCalibration()},
        {"None", TTemperatureCalibration()},
    };
    for (const auto& t : typed) {
        SCOPED_TRACE(t.text);
        TTemperatureCalibration read = Linear(3, 3);
        QString why;
        ASSERT_TRUE(TTemperatureCalibration::Parse(t.text, read, why)) << why.toStdString();
        EXPECT_EQ(read, t.want);
    }
}

TEST(TemperatureCalibration, BadTextsAreRefusedWithTheirReason) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"ntc beta=-3950 r25=10000 series=10000 fullscale=1023", "the beta must be above 0"},
        {"ntc beta=0 r25=10000 series=10000 fullscale=1023", "the beta must be above 0"},
        {"ntc beta=3950 r25=0 series=10000 fullscale=1023",
         "the resistance at 25 \u00B0C must be above 0"},
        {"ntc beta=3950 r25=10000 series=-1 fullscale=1023",
         "the series resistance must be above 0"},
        {"ntc beta=3950 r25=10000 series=10000 fullscale=0", "the full scale must be above 0"},
        {"ntc beta=nan r25=10000 series=10000 fullscale=1023", "the beta is not a finite number"},
        {"ntc beta=3950 r25=inf series=10000 fullscale=1023",
         "the resistance at 25 \u00B0C is not a finite number"},
        {"linear gain=1 offset=-inf", "the offset is not a finite number"},
        {"linear gain=1e999 offset=0", "gain is not a number: \"1e999\""}, // beyond a double
        {"linear gain=0 offset=20", "the gain must not be 0: every reading would give one "
                                    "temperature"},
        {"ntc beta=3950 r25=10000 series=10000", "fullscale is missing"},
        {"linear offset=3", "gain is missing"},
        {"linear gain=1 gain=2 offset=0", "gain is given twice"},
        {"linear gain=one offset=0", "gain is not a number: \"one\""},
        {"linear gain= offset=0", "gain is not a number: \"\""},
        {"linear gain offset=0", "\"gain\" is not name=number"},
        {"linear gain=1 offset=0 beta=3", "\"beta\" is no number of a linear calibration"},
        {"none gain=1", "\"gain\" is no number of a none calibration"},
        {"kelvin", "\"kelvin\" is no kind of calibration (none, linear or ntc)"},
        {"\u00FCberlang-wird-es-nicht-aber-es-reicht-hier-nicht-aus",
         "\"\u00FCberlang-wird-es-nicht-aber-es-reicht-hi\u2026\" is no kind of calibration "
         "(none, linear or ntc)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Some texts fail only after a good part, as "gain=1 gain=2" does at its second gain. The
        // caller's calibration must not keep the numbers read until then.
        TTemperatureCalibration read = Linear(3, 3);
        QString why;
        EXPECT_FALSE(TTemperatureCalibration::Parse(QString::fromUtf8(c.text), read, why));
        // Both sides are compared as UTF-8 bytes, so the degree sign and the ellipsis have to
        // match as well.
        EXPECT_EQ(why.toStdString(), std::string(c.reason));
        EXPECT_EQ(read, Linear(3, 3)); // left as it was
    }
}

} // namespace
