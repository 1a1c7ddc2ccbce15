// Reading a large HTML page: Tovelin's HTML reading against libxml2's HTML
// reader, and against Tovelin reading the same page as XML, in one run.
//
// The page is a real one that Debian installs (the Python documentation of
// the built-in types), its body repeated inside one body up to 20 MB. "The
// same page as XML" is the tree of the HTML reading written by Tovelin as
// standard XML on one line. It is read back twice: with standardXmlOptions
// but without XML's white-space rule, whose second scan of each value has no
// counterpart in the HTML reading (the like-for-like comparison), and with
// all of standardXmlOptions, as the CLI reads it. A last XML row, the
// generated address book of the same size read as the throughput benchmark
// reads it, keeps the earlier comparison.
//
// Every case reads the text into a tree and frees it. The benchmarks run in
// rounds (--rounds=N, default 5), each measuring every case once, so that
// ratios can be taken within a round; each timed loop follows one untimed
// call of the same reading.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "inputs.h"
#include "libraries.h"
#include "tovelin/tovelin.h"

#ifdef TOVELIN_BENCH_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#endif

namespace {

constexpr std::size_t pageSize = 20u << 20;
constexpr const char* pagePath = "/usr/share/doc/python3.11/html/library/stdtypes.html";
constexpr const char* missingPage = "the page is missing (Debian package python3.11-doc)";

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

void readHtml(tovelin::XmlDocument& document, const std::string& text) {
    tovelin::ParseOptions options;
    options.html = true;
    document.parseDocument(text.c_str(), &options);
}

// The options of standard XML without XML's white-space rule.
tovelin::ParseOptions pageReading() {
    tovelin::ParseOptions options = tovelin::standardXmlOptions();
    options.normalizeWhiteSpace = false;
    return options;
}

void readXml(const std::string& text, tovelin::ParseOptions options) {
    tovelin::XmlDocument document;
    document.parseDocument(text.c_str(), &options);
    benchmark::DoNotOptimize(document.children.size());
}

// The document written as standard XML on one line.
std::string oneLine(const tovelin::XmlDocument& document) {
    tovelin::PrintOptions options;
    options.newline = false;
    options.standardXml = true;
    return document.toText(options);
}

// One text to read, how, and why it cannot be read when it cannot.
struct Case {
    std::string name;
    const std::string* text;
    std::function<void(const std::string&)> read;
    std::string skipped;
};

struct Texts {
    std::string page;        // the HTML page
    std::string pageAsXml;   // its tree written as XML
    std::string addressBook; // generated XML of the page's size
    std::string xmlSkipped;  // why pageAsXml cannot be measured; empty when it can
};

const Texts& texts() {
    static const Texts made = [] {
        Texts t;
        t.page = largePage(pageSize);
        t.addressBook = bench::addressBook(t.page.empty() ? pageSize : t.page.size());
        if (t.page.empty()) {
            t.xmlSkipped = missingPage;
            return t;
        }
        tovelin::XmlDocument fromHtml;
        readHtml(fromHtml, t.page);
        t.pageAsXml = oneLine(fromHtml);
        // The XML must read back whole, without an error, into the same tree.
        tovelin::ParseOptions options = tovelin::standardXmlOptions();
        tovelin::XmlDocument fromXml;
        const char* end = fromXml.parseDocument(t.pageAsXml.c_str(), &options);
        const bool whole =
            end && !options.errorOccurred &&
            t.pageAsXml.size() - static_cast<std::size_t>(end - t.pageAsXml.c_str()) <= 64;
        if (!whole || oneLine(fromXml) != t.pageAsXml)
            t.xmlSkipped = "the page written as XML does not read back as the same tree";
        return t;
    }();
    return made;
}

std::vector<Case> cases() {
    const Texts& t = texts();
    const std::string pageMissing = t.page.empty() ? missingPage : "";
    std::vector<Case> list;
    list.push_back({"Tovelin HTML", &t.page,
                    [](const std::string& text) {
                        tovelin::XmlDocument document;
                        readHtml(document, text);
                        benchmark::DoNotOptimize(document.children.size());
                    },
                    pageMissing});
#ifdef TOVELIN_BENCH_LIBXML2
    list.push_back({"libxml2 htmlReadMemory", &t.page,
                    [](const std::string& text) {
                        htmlDocPtr document = htmlReadMemory(
                            text.data(), static_cast<int>(text.size()), "page.html", "UTF-8",
                            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
                        benchmark::DoNotOptimize(document);
                        xmlFreeDoc(document);
                    },
                    pageMissing});
#else
    list.push_back({"libxml2 htmlReadMemory", &t.page, nullptr,
                    "libxml2 not built (Debian package libxml2-dev)"});
#endif
    list.push_back({"Tovelin XML, the page as XML", &t.pageAsXml,
                    [](const std::string& text) { readXml(text, pageReading()); }, t.xmlSkipped});
    list.push_back({"Tovelin XML, the page as standard XML", &t.pageAsXml,
                    [](const std::string& text) { readXml(text, tovelin::standardXmlOptions()); },
                    t.xmlSkipped});
    list.push_back({"Tovelin XML, address book", &t.addressBook,
                    [](const std::string& text) {
                        tovelin::XmlDocument document;
                        tovelin::ParseOptions options;
                        document.parseDocument(text.c_str(), &options);
                        benchmark::DoNotOptimize(document.children.size());
                    },
                    ""});
    return list;
}

void measure(benchmark::State& state, const Case& c) {
    if (!c.skipped.empty()) {
        for (auto _ : state) {
        }
        state.SkipWithError(c.skipped.c_str());
        return;
    }
    c.read(*c.text);
    for (auto _ : state)
        c.read(*c.text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text->size()));
    state.counters["input_bytes"] = static_cast<double>(c.text->size());
}

void registerAll(int rounds) {
    static const std::vector<Case> list = cases();
    for (int round = 1; round <= rounds; ++round) {
        for (const Case& c : list) {
            const std::string name = "html/" + c.name + "/" + std::to_string(round);
            benchmark::RegisterBenchmark(name.c_str(), measure, std::cref(c))
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::runInRounds(argc, argv, 5, registerAll);
}
