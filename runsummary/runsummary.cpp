#include "runsummary/runsummary.h"

// Placeholder bodies: the sums come next.

QString ChargerStateText(int32_t) {
    return {};
}

QString ChargerErrorText(int32_t) {
    return {};
}

QString TRunSummary::OutcomeText() const {
    return Running ? QStringLiteral("Running") : QStringLiteral("No result");
}

void TRunSummer::Add(const TChargeSample&) {}

TRunSummary TRunSummer::Summary() const {
    return {};
}

QDateTime RunStartFromFileName(const QString&) {
    return {};
}

std::vector<TRunSummary> SummarizeRuns(const std::function<bool(TChargeSample&)>&,
                                       const QDateTime&) {
    return {TRunSummary()};
}

const char SummaryCsvHeader[] =
    "file,run,start,duration_s,samples,gaps,gap_s,charge_in_Ah,charge_out_Ah,energy_in_Wh,"
    "energy_out_Wh,v_min_V,v_max_V,v_end_V,i_max_A,t_min,t_max,outcome,outcome_s\n";

QByteArray SummaryCsvRow(const QString&, int, const TRunSummary&) {
    return {};
}
