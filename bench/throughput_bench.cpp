// Reading, writing and heap use of Tovelin and the peer libraries, on the
// real files and the generated documents, side by side in one run.
//
// Every benchmark counts the bytes of its input document, so writing is
// measured as the time to write the tree of that document, whatever the
// length of each library's output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "inputs.h"
#include "libraries.h"
#include "tovelin/tovelin.h"

namespace {

using bench::Input;
using bench::Library;

void skipped(benchmark::State& state, const std::string& why) {
    for (auto _ : state) {
    }
    state.SkipWithError(why.c_str());
}

void read(benchmark::State& state, const Input& input, const Library& library) {
    for (auto _ : state) {
        auto tree = library.build(input.text);
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.text.size()));
}

void write(benchmark::State& state, const Input& input, const Library& library, bool indented) {
    auto tree = library.build(input.text);
    std::size_t written = 0;
    for (auto _ : state) {
        std::string text = tree->write(indented);
        written = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.text.size()));
    state.counters["output_bytes"] = static_cast<double>(written);
}

// The heap that the built tree holds, per input byte.
void memory(benchmark::State& state, const Input& input, const Library& library) {
    double perByte = 0;
    for (auto _ : state) {
        std::size_t before = bench::heapInUse();
        auto tree = library.build(input.text);
        std::size_t after = bench::heapInUse();
        perByte = static_cast<double>(after - before) / static_cast<double>(input.text.size());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["heap_per_byte"] = perByte;
}

// Tovelin is lenient: it warns when it did not read a document to its end,
// so that a throughput is never quoted for a part of a text.
void checkTovelinReadsWhole(const Input& input) {
    tovelin::ParseOptions options;
    tovelin::XmlDocument document;
    const char* end = document.parseDocument(input.text.c_str(), &options);
    std::size_t read = end ? static_cast<std::size_t>(end - input.text.c_str()) : 0;
    if (!end || options.errorOccurred || input.text.size() - read > 64)
        std::fprintf(stderr, "warning: Tovelin read %zu of %zu bytes of %s%s%s\n", read,
                     input.text.size(), input.name.c_str(), options.errorOccurred ? ": " : "",
                     options.errorMessage.c_str());
}

void registerAll() {
    for (const Input& input : bench::documents()) {
        if (!input.text.empty())
            checkTovelinReadsWhole(input);
        for (const Library& library : bench::libraries()) {
            const std::string suffix = "/" + input.name + "/" + library.name;
            std::string why;
            if (input.text.empty())
                why = input.note;
            else if (!library.build)
                why = std::string(library.name) + " not built (Debian package " +
                      library.missingNote + ")";
            if (!why.empty()) {
                for (const char* kind : {"read", "write indented", "write one line", "memory"})
                    benchmark::RegisterBenchmark((kind + suffix).c_str(), skipped, why);
                continue;
            }
            benchmark::RegisterBenchmark(("read" + suffix).c_str(), read, std::cref(input),
                                         std::cref(library));
            benchmark::RegisterBenchmark(("write indented" + suffix).c_str(), write,
                                         std::cref(input), std::cref(library), true);
            benchmark::RegisterBenchmark(("write one line" + suffix).c_str(), write,
                                         std::cref(input), std::cref(library), false);
            benchmark::RegisterBenchmark(("memory" + suffix).c_str(), memory, std::cref(input),
                                         std::cref(library))
                ->Iterations(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
