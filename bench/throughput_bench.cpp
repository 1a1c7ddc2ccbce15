// Reading, writing and heap use of Tovelin and the peer libraries, on the
// real files and the generated documents, side by side in one run.
//
// Every benchmark counts the bytes of its input document, so writing is
// measured as the time to write the tree of that document, whatever the
// length of each library's output. The benchmarks run in rounds
// (--rounds=N, default 5): each round measures every library on every input
// once, so that a ratio can be taken within each round. Each timed loop
// follows one untimed call of the same operation, and a library that does
// not report a whole tree for an input is skipped for that input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "inputs.h"
#include "libraries.h"

namespace {

using bench::Input;
using bench::Library;

void skipped(benchmark::State& state, const std::string& why) {
    for (auto _ : state) {
    }
    state.SkipWithError(why.c_str());
}

void read(benchmark::State& state, const Input& input, const Library& library) {
    benchmark::DoNotOptimize(library.build(input.text).get());
    for (auto _ : state) {
        auto tree = library.build(input.text);
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.text.size()));
}

void write(benchmark::State& state, const Input& input, const Library& library, bool indented) {
    auto tree = library.build(input.text);
    std::size_t written = tree->write(indented).size();
    for (auto _ : state) {
        std::string text = tree->write(indented);
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.text.size()));
    state.counters["output_bytes"] = static_cast<double>(written);
}

// Destroying a built tree alone; building it is not timed. The number of
// iterations is fixed (see destroyIterations), since the framework would
// choose it from the timed part alone.
void destroy(benchmark::State& state, const Input& input, const Library& library) {
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = library.build(input.text);
        state.ResumeTiming();
        tree.reset();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.text.size()));
}

// The heap that the built tree holds, per input byte. The tree is built and
// destroyed in a thread of its own, so that storage a library keeps per
// thread for its next trees (as Tovelin's pool does) is not counted as
// already there.
void memory(benchmark::State& state, const Input& input, const Library& library) {
    double perByte = 0;
    for (auto _ : state) {
        std::thread([&] {
            const std::size_t before = bench::heapInUse();
            auto tree = library.build(input.text);
            const std::size_t after = bench::heapInUse();
            perByte = static_cast<double>(after - before) / static_cast<double>(input.text.size());
        }).join();
    }
    state.counters["heap_per_byte"] = perByte;
}

// Iterations of the destroy benchmark: enough for about a third of a second
// of building, at most 50.
benchmark::IterationCount destroyIterations(const Input& input, const Library& library) {
    const auto start = std::chrono::steady_clock::now();
    library.build(input.text);
    const std::chrono::duration<double> once = std::chrono::steady_clock::now() - start;
    const double fit = 0.3 / std::max(once.count(), 1e-6);
    return static_cast<benchmark::IterationCount>(std::clamp(fit, 5.0, 50.0));
}

// Why library cannot be measured on input; empty when it can.
std::string whySkipped(const Input& input, const Library& library) {
    if (input.text.empty())
        return input.note;
    if (!library.build)
        return std::string(library.name) + " not built (Debian package " + library.missingNote +
               ")";
    if (!library.build(input.text)->complete())
        return std::string(library.name) + " did not read the whole of " + input.name;
    return "";
}

void registerAll(int rounds) {
    for (int round = 1; round <= rounds; ++round) {
        for (const Input& input : bench::documents()) {
            for (const Library& library : bench::libraries()) {
                const std::string suffix =
                    "/" + input.name + "/" + library.name + "/" + std::to_string(round);
                const std::string why = whySkipped(input, library);
                if (!why.empty()) {
                    for (const char* kind : {"read", "destroy", "write indented", "write one line"})
                        benchmark::RegisterBenchmark((kind + suffix).c_str(), skipped, why);
                    continue;
                }
                benchmark::RegisterBenchmark(("read" + suffix).c_str(), read, std::cref(input),
                                             std::cref(library));
                benchmark::RegisterBenchmark(("destroy" + suffix).c_str(), destroy,
                                             std::cref(input), std::cref(library))
                    ->Iterations(destroyIterations(input, library));
                benchmark::RegisterBenchmark(("write indented" + suffix).c_str(), write,
                                             std::cref(input), std::cref(library), true);
                benchmark::RegisterBenchmark(("write one line" + suffix).c_str(), write,
                                             std::cref(input), std::cref(library), false);
                if (round == 1)
                    benchmark::RegisterBenchmark(("memory" + suffix).c_str(), memory,
                                                 std::cref(input), std::cref(library))
                        ->Iterations(1);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::runInRounds(argc, argv, 5, registerAll);
}
