/*
 * Builds one line of JSON from a run's summary by joining strings. Values are first turned into
 * JSON text, by JsonString for text, JsonNumber for doubles and QByteArray::number for integers;
 * Member then puts the key in front, and joining the list with commas gives the object. Member
 * escapes nothing, so text has to pass through JsonString before it gets there.
 */
#include "runsummary/summaryjson.h"

#include <QByteArrayList>

#include <charconv>
#include <cmath>

namespace {

QByteArray Member(const char* Key, const QByteArray& Value) {
    return '"' + QByteArray(Key) + "\": " + Value;
}

QByteArray StateSecondsJson(const TRunSummary& R) {
    // Arrays with the codes: two states share the name "No used", and unknown states and
    // errors share theirs.
    QByteArrayList States;
    // The map runs in ascending order of the codes, so the array does too; a run with no counted
    // step gives [].
    for (const auto& [State, Seconds] : R.StateSeconds)
        States << "{" + Member("state", QByteArray::number(State)) + ", " +
                      Member("name", JsonString(ChargerStateText(State))) + ", " +
                      Member("seconds", JsonNumber(Seconds)) + "}";
    return "[" + States.join(", ") + "]";
}

QByteArray ErrorCountsJson(const TRunSummary& R) {
    QByteArrayList Errors;
    for (const auto& [Error, Count] : R.ErrorCounts)
        Errors << "{" + Member("error", QByteArray::number(Error)) + ", " +
                      Member("name", JsonString(ChargerErrorText(Error))) + ", " +
                      Member("samples", QByteArray::number(Count)) + "}";
    return "[" + Errors.join(", ") + "]";
}

} // namespace

QByteArray JsonString(const QString& text) {
    QByteArray Out = "\"";
    for (const char C : text.toUtf8()) {
        if (C == '"' || C == '\\')
            Out += '\\';
        // Compared as uchar because a plain char may be signed: the bytes of a character beyond
        // ASCII would be negative and pass for control characters.
        if (uchar(C) < 0x20)
            Out += QByteArray("\\u00") + QByteArray::number(uchar(C), 16).rightJustified(2, '0');
        else
            Out += C;
    }
    return Out + '"';
}

QByteArray JsonNumber(double value) {
    if (!std::isfinite(value))
        return "null";
    // The shortest form of a double takes at most 24 characters (-1.7976931348623157e+308), so it
    // fits. to_chars ignores the locale, so the decimal separator stays a point.
    char Text[32];
    const auto End = std::to_chars(Text, Text + sizeof Text, value).ptr;
    return QByteArray(Text, int(End - Text));
}

QByteArray SummaryJson(const QString& File, int Run, const TRunSummary& R, const QString& Charger,
                       const TTemperatureCalibration& Calibration, const TRunMeta& Meta,
                       int Alarms) {
    QByteArrayList M;
    M << Member("file", JsonString(File)) << Member("run", QByteArray::number(Run));
    M << Member("start", R.Start.isValid() ? JsonString(R.Start.toString("yyyy-MM-dd'T'HH:mm:ss"))
                                           : QByteArray("null"));
    // outcome_s depends on the outcome's code, because an OutcomeTime of 0 alone cannot tell a
    // missing outcome from one at time 0.
    M << Member("duration_s", JsonNumber(R.Duration))
      << Member("samples", QByteArray::number(R.Samples))
      << Member("gaps", QByteArray::number(R.Gaps)) << Member("gap_s", JsonNumber(R.GapSeconds))
      << Member("charge_in_Ah", JsonNumber(R.ChargeIn))
      << Member("charge_out_Ah", JsonNumber(R.ChargeOut))
      << Member("energy_in_Wh", JsonNumber(R.EnergyIn))
      << Member("energy_out_Wh", JsonNumber(R.EnergyOut))
      << Member("v_min_V", JsonNumber(R.VoltageMin)) << Member("v_max_V", JsonNumber(R.VoltageMax))
      << Member("v_end_V", JsonNumber(R.VoltageEnd)) << Member("i_max_A", JsonNumber(R.CurrentMax))
      << Member("t_min", JsonNumber(R.TemperatureMin))
      << Member("t_max", JsonNumber(R.TemperatureMax))
      << Member("outcome", JsonString(R.OutcomeText()))
      << Member("outcome_s", R.Outcome != 0 ? JsonNumber(R.OutcomeTime) : QByteArray("null"))
      << Member("charger", Charger.isEmpty() ? QByteArray("null") : JsonString(Charger))
      << Member("first_s", JsonNumber(R.FirstTime)) << Member("joined", R.Joined ? "true" : "false")
      << Member("cooldown_samples", QByteArray::number(R.CoolDownSamples))
      << Member("cooldown_s", JsonNumber(R.CoolDownSeconds))
      << Member("t_cooldown_end", JsonNumber(R.CoolDownTemperature));
    M << Member("states", StateSecondsJson(R)) << Member("errors", ErrorCountsJson(R));
    // RunMaxCelsius gives NaN where it has no temperature, which JsonNumber turns into null.
    M << Member("t_max_C", JsonNumber(RunMaxCelsius(R, Calibration)));
    const auto Text = [](const QString& Value) {
        return Value.isEmpty() ? QByteArray("null") : JsonString(Value);
    };
    M << Member("battery", Text(Meta.Battery)) << Member("dut", Text(Meta.Device))
      << Member("operator", Text(Meta.Operator)) << Member("notes", Text(Meta.Notes));
    M << Member("alarms", QByteArray::number(Alarms));
    return "{" + M.join(", ") + "}";
}
