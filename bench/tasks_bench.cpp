// Cost of a task switch: one yield of the main-loop task and the timer task's yield back.
#include <benchmark/benchmark.h>

#include "platform/machine/tasks.h"

using namespace kob;

namespace {

benchmark::State* running = nullptr;

[[noreturn]] void benchLoop() {
    for (auto _ : *running) tasks::yield();
    tasks::stopForTests();
    for (;;) tasks::yield();
}

[[noreturn]] void partner() {
    for (;;) tasks::yield();
}

void BM_YieldPair(benchmark::State& state) {
    tasks::resetForTests();
    tasks::create(benchLoop, tasks::MainLoopStack);
    tasks::create(partner, tasks::TimerStack);
    running = &state;
    tasks::runForTests();
    tasks::resetForTests();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_YieldPair);

// With one task the yield finds only its own slot and returns without switching.
void BM_YieldAlone(benchmark::State& state) {
    tasks::resetForTests();
    tasks::create(benchLoop, tasks::MainLoopStack);
    running = &state;
    tasks::runForTests();
    tasks::resetForTests();
}
BENCHMARK(BM_YieldAlone);

}  // namespace

BENCHMARK_MAIN();
