/*
 * Converts a charger's raw temperature counts to degrees and back, and keeps the calibration as a
 * line of text. A table of fields for each kind drives Problem, Text, Parse and operator==, so
 * those four agree on which numbers belong to a kind, while Celsius and Counts name the members
 * directly. Parse fills a fresh calibration, has Problem check it and only then hands it over. The
 * conversions answer NaN for input they cannot convert and do not call Problem themselves.
 */
#include "calibration/calibration.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr double ZeroCelsius = 273.15; // kelvin
constexpr double NominalKelvin = 298.15;
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// A number of the stored form: its name there, its name in a reason, where it is kept.
struct TField {
    // Lower case, because Parse lowers the name it read before comparing.
    const char* Key;
    // UTF-8, since one of the names holds a degree sign.
    const char* Name;
    double TTemperatureCalibration::*Member;
    bool Positive; // resistances, beta and full scale: 0 or less is no circuit
};

// Text writes the numbers in this order, and Problem and Parse report the first bad or missing one
// in it. Parse demands every row, so a row added here makes it refuse texts stored without that
// number.
constexpr TField LinearFields[] = {
    {"gain", "the gain", &TTemperatureCalibration::Gain, false},
    {"offset", "the offset", &TTemperatureCalibration::Offset, false},
};
constexpr TField NtcFields[] = {
    {"beta", "the beta", &TTemperatureCalibration::Beta, true},
    {"r25", "the resistance at 25 \u00B0C", &TTemperatureCalibration::NominalOhms, true},
    {"series", "the series resistance", &TTemperatureCalibration::SeriesOhms, true},
    {"fullscale", "the full scale", &TTemperatureCalibration::FullScale, true},
};

struct TFields {
    const TField* Begin = nullptr;
    const TField* End = nullptr;
};

// None yields two null pointers: a loop over the range does nothing, and their difference counts 0
// fields.
TFields FieldsOf(TCalibrationKind Kind) {
    switch (Kind) {
    case TCalibrationKind::Linear:
        return {std::begin(LinearFields), std::end(LinearFields)};
    case TCalibrationKind::Ntc:
        return {std::begin(NtcFields), std::end(NtcFields)};
    case TCalibrationKind::None:
        break;
    }
    return {};
}

const char* KindKey(TCalibrationKind Kind) {
    switch (Kind) {
    case TCalibrationKind::Linear:
        return "linear";
    case TCalibrationKind::Ntc:
        return "ntc";
    case TCalibrationKind::None:
        break;
    }
    return "none";
}

// A piece of a bad text for a reason: short, so a damaged value cannot flood the log.
QString Quoted(const QString& Text) {
    constexpr int Longest = 40;
    return QLatin1Char('"') +
           (Text.size() > Longest ? Text.left(Longest) + QStringLiteral("\u2026") : Text) +
           QLatin1Char('"');
}

// Turns an overflow to infinity into NaN, so a caller has one value to test for.
double Finite(double Value) {
    return std::isfinite(Value) ? Value : NoValue;
}

} // namespace

double TTemperatureCalibration::Celsius(double Reading) const {
    if (!std::isfinite(Reading))
        return NoValue;
    switch (Kind) {
    case TCalibrationKind::None:
        return NoValue;
    case TCalibrationKind::Linear:
        return Finite(Gain * Reading + Offset);
    case TCalibrationKind::Ntc:
        break;
    }
    // At 0 the logarithm below would be minus infinity, at full scale the division would be by
    // zero, and beyond it the resistance would be negative.
    if (!(Reading > 0 && Reading < FullScale))
        return NoValue;
    // With the default numbers 511.5 counts give 10000 x 511.5 / 511.5 = 10000 ohms; the logarithm
    // of 1 is 0, so the result is 298.15 K, or 25 degrees.
    const double Ohms = SeriesOhms * Reading / (FullScale - Reading);
    const double InverseKelvin = 1 / NominalKelvin + std::log(Ohms / NominalOhms) / Beta;
    // Beyond the curve's reach (a far too low resistance): no temperature above 0 K gives it.
    if (!(InverseKelvin > 0))
        return NoValue;
    return Finite(1 / InverseKelvin - ZeroCelsius);
}

double TTemperatureCalibration::Counts(double Degrees) const {
    if (!std::isfinite(Degrees))
        return NoValue;
    switch (Kind) {
    case TCalibrationKind::None:
        return NoValue;
    case TCalibrationKind::Linear:
        // With gain 0.125 and offset -40, 25 degrees are 65 / 0.125 = 520 counts.
        return Gain != 0 ? Finite((Degrees - Offset) / Gain) : NoValue;
    case TCalibrationKind::Ntc:
        break;
    }
    const double Kelvin = Degrees + ZeroCelsius;
    if (!(Kelvin > 0))
        return NoValue;
    const double Ohms = NominalOhms * std::exp(Beta * (1 / Kelvin - 1 / NominalKelvin));
    // Just above 0 K the exponential overflows, and infinity over infinity below would be NaN. As
    // the resistance grows the counts approach full scale, so that is the answer.
    if (std::isinf(Ohms))
        return FullScale;
    return Finite(FullScale * Ohms / (Ohms + SeriesOhms));
}

// A linear calibration with a negative gain falls too, as a thermistor does.
bool TTemperatureCalibration::Rising() const {
    return Kind == TCalibrationKind::Linear && Gain > 0;
}

// The conversion only rises or only falls, so the extreme lies at one end of the range. With gain
// 0.125 and offset -40, counts 400 to 600 give 35 degrees, from 600; a thermistor's highest would
// come from 400.
double TTemperatureCalibration::HighestCelsius(double CountsMin, double CountsMax) const {
    return Celsius(Rising() ? CountsMax : CountsMin);
}

// NaN when the end it converts gives no temperature, such as a thermistor's full scale, even if
// readings inside the range do.
double TTemperatureCalibration::LowestCelsius(double CountsMin, double CountsMax) const {
    return Celsius(Rising() ? CountsMin : CountsMax);
}

QString TTemperatureCalibration::Problem() const {
    const TFields Fields = FieldsOf(Kind);
    for (const TField* F = Fields.Begin; F != Fields.End; ++F) {
        const double Value = this->*(F->Member);
        // Tested before the sign, because infinity would pass as above 0.
        if (!std::isfinite(Value))
            return QStringLiteral("%1 is not a finite number").arg(QString::fromUtf8(F->Name));
        if (F->Positive && !(Value > 0))
            return QStringLiteral("%1 must be above 0").arg(QString::fromUtf8(F->Name));
    }
    if (Kind == TCalibrationKind::Linear && Gain == 0)
        return QStringLiteral("the gain must not be 0: every reading would give one temperature");
    return QString();
}

QString TTemperatureCalibration::Text() const {
    QString Text = QString::fromLatin1(KindKey(Kind));
    const TFields Fields = FieldsOf(Kind);
    // Shortest form instead of the default six digits, which would store 0.1234567 as 0.123457.
    for (const TField* F = Fields.Begin; F != Fields.End; ++F)
        Text += QStringLiteral(" %1=%2").arg(
            QLatin1String(F->Key),
            QString::number(this->*(F->Member), 'g', QLocale::FloatingPointShortest));
    return Text;
}

bool TTemperatureCalibration::Parse(const QString& Text, TTemperatureCalibration& Calibration,
                                    QString& Why) {
    static const QRegularExpression Space(QStringLiteral("\\s+"));
    const QStringList Words = Text.split(Space, Qt::SkipEmptyParts);
    // Filled in place of Calibration, which is assigned only where the method returns true.
    TTemperatureCalibration Read;
    if (Words.isEmpty()) {
        Calibration = Read;
        return true;
    }
    const QString Kind = Words.front().toLower();
    if (Kind == QLatin1String(KindKey(TCalibrationKind::Linear)))
        Read.Kind = TCalibrationKind::Linear;
    else if (Kind == QLatin1String(KindKey(TCalibrationKind::Ntc)))
        Read.Kind = TCalibrationKind::Ntc;
    else if (Kind != QLatin1String(KindKey(TCalibrationKind::None))) {
        Why = QStringLiteral("%1 is no kind of calibration (none, linear or ntc)")
                  .arg(Quoted(Words.front()));
        return false;
    }
    // The kind decides which names are allowed: "none gain=1" is refused, as none has no fields.
    const TFields Fields = FieldsOf(Read.Kind);
    const qsizetype FieldCount = Fields.End - Fields.Begin;
    // One flag for each field in table order: it catches a name given twice and, after the loop,
    // one left out, which would otherwise keep its default unnoticed.
    QList<bool> Given(FieldCount, false);
    for (qsizetype W = 1; W < Words.size(); ++W) {
        const QString& Word = Words[W];
        const qsizetype Equals = Word.indexOf(QLatin1Char('='));
        if (Equals < 0) {
            Why = QStringLiteral("%1 is not name=number").arg(Quoted(Word));
            return false;
        }
        const QString Key = Word.left(Equals).toLower();
        qsizetype Found = 0;
        while (Found < FieldCount && Key != QLatin1String(Fields.Begin[Found].Key))
            ++Found;
        if (Found == FieldCount) {
            Why = QStringLiteral("%1 is no number of a %2 calibration")
                      .arg(Quoted(Word.left(Equals)), QLatin1String(KindKey(Read.Kind)));
            return false;
        }
        const TField& Field = Fields.Begin[Found];
        if (Given[Found]) {
            Why = QStringLiteral("%1 is given twice").arg(QLatin1String(Field.Key));
            return false;
        }
        bool Ok = false;
        // Reads the C locale's form, so a decimal comma is refused. It accepts "inf" and "nan";
        // Problem turns those down below.
        const double Value = Word.mid(Equals + 1).toDouble(&Ok);
        if (!Ok) {
            Why = QStringLiteral("%1 is not a number: %2")
                      .arg(QLatin1String(Field.Key), Quoted(Word.mid(Equals + 1)));
            return false;
        }
        Read.*(Field.Member) = Value;
        Given[Found] = true;
    }
    for (qsizetype F = 0; F < FieldCount; ++F)
        if (!Given[F]) {
            Why = QStringLiteral("%1 is missing").arg(QLatin1String(Fields.Begin[F].Key));
            return false;
        }
    const QString Problem = Read.Problem();
    if (!Problem.isEmpty()) {
        Why = Problem;
        return false;
    }
    Calibration = Read;
    return true;
}

// Compares only the numbers the kind uses: two linear calibrations that differ in Beta are equal.
bool TTemperatureCalibration::operator==(const TTemperatureCalibration& Other) const {
    if (Kind != Other.Kind)
        return false;
    const TFields Fields = FieldsOf(Kind);
    for (const TField* F = Fields.Begin; F != Fields.End; ++F)
        if (this->*(F->Member) != Other.*(F->Member))
            return false;
    return true;
}

QString CelsiusUnit() {
    return QStringLiteral("\u00B0C");
}

QString CountsUnit() {
    return QStringLiteral("counts");
}

// QString::number writes a dot whatever the locale, so only another separator needs replacing:
// 24.96 with a comma gives "25,0".
QString CelsiusText(double Celsius, QChar Point) {
    QString Text = QString::number(Celsius, 'f', 1);
    if (Point != QLatin1Char('.'))
        Text.replace(QLatin1Char('.'), Point);
    return Text;
}
