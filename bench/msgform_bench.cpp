// The Output log of the messages window, shown offscreen: 1,000 lines appended to an empty log
// (Log/.../0) against to one that already holds its MaxLogLines (Log/.../1), so that each line
// added drops the oldest. Burst: the thousand lines in one event-loop turn, as a storm of the
// link's reports comes; PerTurn: each line in a turn of its own, its repaint included. A full
// log should cost at most 1.2 times an empty one. Run both in one run and divide:
//
//   msgform_bench --benchmark_filter=Log/
#include "ui/MsgForm.h"

#include <QApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Lines = 1000;

void MakeApplication() {
    static int argc = 1;
    static char name[] = "msgform_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

// A line as the link's reports write them, of each kind in turn.
void Add(TfrmMessages& form, int i) {
    form.AddMessage(
        uint8_t(i % 3),
        QStringLiteral("Charger %1: frame %2 was refused: bad checksum").arg(i % 8 + 1).arg(i));
}

// Emptied for each round, or filled in the first: a full log stays full.
void Refill(TfrmMessages& form, bool full, bool& filled) {
    if (!full) {
        form.ClearMessages1Click();
    } else if (!filled) {
        for (int i = 0; i < TfrmMessages::MaxLogLines; ++i)
            Add(form, i);
        filled = true;
    }
    QCoreApplication::processEvents();
}

std::unique_ptr<TfrmMessages> MakeForm() {
    MakeApplication();
    auto form = std::make_unique<TfrmMessages>();
    form->resize(675, 284);
    form->show();
    QCoreApplication::processEvents();
    return form;
}

void Burst(benchmark::State& state) {
    const auto form = MakeForm();
    const bool full = state.range(0) != 0;
    bool filled = false;
    for (auto _ : state) {
        state.PauseTiming();
        Refill(*form, full, filled);
        state.ResumeTiming();
        for (int i = 0; i < Lines; ++i)
            Add(*form, i);
        QCoreApplication::processEvents(); // the turn ends: what is left to show is shown
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}
BENCHMARK(Burst)->Name("Log/Burst")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PerTurn(benchmark::State& state) {
    const auto form = MakeForm();
    const bool full = state.range(0) != 0;
    bool filled = false;
    for (auto _ : state) {
        state.PauseTiming();
        Refill(*form, full, filled);
        state.ResumeTiming();
        for (int i = 0; i < Lines; ++i) {
            Add(*form, i);
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}
BENCHMARK(PerTurn)
    ->Name("Log/PerTurn")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
