// How Tovelin's reading and writing time grows with the size of the input,
// for each shape of input: the time per input byte must stay flat from
// 1 MB to 64 MB. The benchmarks run in rounds (--rounds=N, default 3), and
// each timed loop follows one untimed call of the same operation.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "inputs.h"
#include "libraries.h"
#include "tovelin/tovelin.h"

namespace {

using bench::Shape;

// The text of the last shape and size asked for; generating is not timed,
// and only one text is held at a time.
const std::string& textOf(const Shape& shape, std::size_t size) {
    static const Shape* cachedShape = nullptr;
    static std::size_t cachedSize = 0;
    static std::string cached;
    if (cachedShape != &shape || cachedSize != size) {
        cached.clear();
        cached.shrink_to_fit();
        cached = shape.generate(size);
        cachedShape = &shape;
        cachedSize = size;
    }
    return cached;
}

// A tree read from the text of a shape, as the shape says.
struct Loaded {
    tovelin::ParseOptions options;
    std::unique_ptr<tovelin::XmlNode> node;         // for a plain element load
    std::unique_ptr<tovelin::XmlDocument> document; // for a document load

    Loaded(const Shape& shape, const std::string& text) {
        options.forceParse = shape.forceParse;
        options.html = shape.html;
        if (shape.asDocument) {
            document = std::make_unique<tovelin::XmlDocument>();
            document->parseDocument(text.c_str(), &options);
        } else {
            node = std::make_unique<tovelin::XmlNode>();
            node->parseElement(text.c_str(), options);
        }
    }
    const tovelin::XmlNode& root() const {
        return document ? static_cast<const tovelin::XmlNode&>(*document) : *node;
    }
};

void read(benchmark::State& state, const Shape& shape) {
    const std::string& text = textOf(shape, static_cast<std::size_t>(state.range(0)) << 20);
    benchmark::DoNotOptimize(Loaded(shape, text).root().children.size());
    for (auto _ : state) {
        Loaded loaded(shape, text);
        benchmark::DoNotOptimize(&loaded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void write(benchmark::State& state, const Shape& shape, bool indented) {
    const std::string& text = textOf(shape, static_cast<std::size_t>(state.range(0)) << 20);
    Loaded loaded(shape, text);
    tovelin::PrintOptions options;
    options.newline = indented;
    options.html = shape.html;
    benchmark::DoNotOptimize(loaded.root().toText(options).size());
    for (auto _ : state) {
        std::string out = loaded.root().toText(options);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void registerAll(int rounds) {
    for (int round = 1; round <= rounds; ++round) {
        for (const Shape& shape : bench::shapes()) {
            const std::string name = std::string(shape.name) + "/" + std::to_string(round);
            auto sizes = [](benchmark::internal::Benchmark* b) {
                for (int megabytes : {1, 4, 16, 64})
                    b->Arg(megabytes);
                b->Unit(benchmark::kMillisecond);
            };
            sizes(benchmark::RegisterBenchmark(("read/" + name).c_str(), read, std::cref(shape)));
            sizes(benchmark::RegisterBenchmark(("write one line/" + name).c_str(), write,
                                               std::cref(shape), false));
            if (shape.indentedOutput)
                sizes(benchmark::RegisterBenchmark(("write indented/" + name).c_str(), write,
                                                   std::cref(shape), true));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::runInRounds(argc, argv, 3, registerAll);
}
