// Reading a large HTML page: Tovelin's HTML reading against libxml2's HTML
// reader, and against Tovelin reading XML of the same size, in one run.
//
// The page is a real one that Debian installs (the Python documentation of
// the built-in types), its body repeated inside one body up to 20 MB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "inputs.h"
#include "tovelin/tovelin.h"

#ifdef TOVELIN_BENCH_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#endif

namespace {

constexpr std::size_t pageSize = 20u << 20;
constexpr const char* pagePath = "/usr/share/doc/python3.11/html/library/stdtypes.html";

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page with the content of its body repeated until it holds about size
// bytes; empty when the page is missing.
std::string largePage(std::size_t size) {
    const std::string page = readFile(pagePath);
    const std::size_t bodyTag = page.find("<body");
    const std::size_t bodyBegin = bodyTag == std::string::npos ? bodyTag : page.find('>', bodyTag);
    const std::size_t bodyEnd = page.rfind("</body>");
    if (bodyBegin == std::string::npos || bodyEnd == std::string::npos || bodyEnd <= bodyBegin)
        return std::string();
    const std::string head = page.substr(0, bodyBegin + 1);
    const std::string unit = page.substr(bodyBegin + 1, bodyEnd - bodyBegin - 1);
    const std::string tail = page.substr(bodyEnd);
    std::string out = head;
    out.reserve(size + unit.size());
    while (out.size() + unit.size() + tail.size() <= size)
        out += unit;
    out += tail;
    return out;
}

const std::string& page() {
    static const std::string text = largePage(pageSize);
    return text;
}

template <class Read> void run(benchmark::State& state, const std::string& text, Read read) {
    if (text.empty()) {
        for (auto _ : state) {
        }
        state.SkipWithError("the page is missing (Debian package python3.11-doc)");
        return;
    }
    for (auto _ : state)
        read(text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void tovelinHtml(benchmark::State& state) {
    run(state, page(), [](const std::string& text) {
        tovelin::XmlDocument document;
        tovelin::ParseOptions options;
        options.html = true;
        benchmark::DoNotOptimize(document.parseDocument(text.c_str(), &options));
    });
}

// XML of the same size, in the two shapes of the throughput benchmark that
// are nearest to a page: many small elements, and long runs of prose.
void tovelinXml(benchmark::State& state, std::string (*generate)(std::size_t)) {
    const std::string text = generate(page().empty() ? pageSize : page().size());
    run(state, text, [](const std::string& xml) {
        tovelin::XmlDocument document;
        tovelin::ParseOptions options;
        benchmark::DoNotOptimize(document.parseDocument(xml.c_str(), &options));
    });
}

#ifdef TOVELIN_BENCH_LIBXML2
void libxml2Html(benchmark::State& state) {
    run(state, page(), [](const std::string& text) {
        htmlDocPtr document =
            htmlReadMemory(text.data(), static_cast<int>(text.size()), "page.html", "UTF-8",
                           HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    });
}
#endif

} // namespace

BENCHMARK(tovelinHtml)->Name("html page 20 MB/Tovelin HTML")->Unit(benchmark::kMillisecond);
#ifdef TOVELIN_BENCH_LIBXML2
BENCHMARK(libxml2Html)
    ->Name("html page 20 MB/libxml2 htmlReadMemory")
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(tovelinXml, addressBook, bench::addressBook)
    ->Name("xml of the same size/Tovelin, address book")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tovelinXml, textHeavy, bench::textHeavy)
    ->Name("xml of the same size/Tovelin, text heavy")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
