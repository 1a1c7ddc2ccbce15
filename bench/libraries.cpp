/*
 * Puts Tovelin and up to four other XML libraries behind the Tree interface, and drives the
 * benchmark programs. Constructing a tree class reads the text, complete() tells whether that
 * succeeded, write() turns the tree back into text, and destruction frees it. libraries() pairs
 * each name with a make() instance for its class, or with null and a package name. runInRounds()
 * handles the arguments, then registers and runs the cases.
 */
#include "libraries.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "tovelin/tovelin.h"

#ifdef TOVELIN_BENCH_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef TOVELIN_BENCH_TINYXML2
#include <tinyxml2.h>
#endif
#ifdef TOVELIN_BENCH_RAPIDXML
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>
#endif
#ifdef TOVELIN_BENCH_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace bench {

std::size_t heapInUse() {
    // The figure covers the whole process, so the size of a tree is the difference between a call
    // before and a call after building it.
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // small blocks in use, and mapped ones
}

int runInRounds(int argc, char** argv, int fallback, void (*registerAll)(int rounds)) {
    int rounds = fallback;
    // kept is the next free slot after the program name. Other arguments move down over --rounds,
    // so the framework does not see it: with --rounds=5 and one more argument, argc falls from 3
    // to 2. A value that is not a number reads as 0 and is raised to 1.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    registerAll(rounds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {

class TovelinTree : public Tree {
public:
    explicit TovelinTree(const std::string& text) {
        // end points into text, so its offset is the length read. For 1000 bytes, stopping at 998
        // leaves 2 and counts as complete; stopping at 900 leaves 100 and does not.
        const char* end = document_.parseDocument(text.c_str(), &options_);
        // Lenient as it is, Tovelin may stop early without an error: the
        // rest of the text must be at most a little trailing white space.
        complete_ = end && !options_.errorOccurred &&
                    text.size() - static_cast<std::size_t>(end - text.c_str()) <= 64;
    }
    bool complete() const override { return complete_; }
    std::string write(bool indented) override {
        tovelin::PrintOptions options;
        options.newline = indented;
        return document_.toText(options);
    }

private:
    tovelin::ParseOptions options_;
    tovelin::XmlDocument document_;
    bool complete_ = false;
};

#ifdef TOVELIN_BENCH_PUGIXML
// Appends pugixml's output to a string.
struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

class PugixmlTree : public Tree {
public:
    explicit PugixmlTree(const std::string& text)
        : complete_(document_.load_buffer(text.data(), text.size()).status == pugi::status_ok) {}
    bool complete() const override { return complete_; }
    std::string write(bool indented) override {
        std::string out;
        StringWriter writer(out);
        document_.save(writer, "\t", indented ? pugi::format_default : pugi::format_raw);
        return out;
    }

private:
    // Must stay declared before complete_, whose initializer loads into it: members are
    // constructed in the order of their declaration. Tinyxml2Tree depends on the same order.
    pugi::xml_document document_;
    bool complete_;
};
#endif

#ifdef TOVELIN_BENCH_TINYXML2
class Tinyxml2Tree : public Tree {
public:
    explicit Tinyxml2Tree(const std::string& text)
        : complete_(document_.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS) {}
    bool complete() const override { return complete_; }
    std::string write(bool indented) override {
        // A null file makes the printer collect its output in memory. Its second argument asks for
        // compact output, hence the negation.
        tinyxml2::XMLPrinter printer(nullptr, !indented);
        document_.Print(&printer);
        // CStrSize() counts the terminating null, which must not end up in the string.
        return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
    }

private:
    tinyxml2::XMLDocument document_;
    bool complete_;
};
#endif

#ifdef TOVELIN_BENCH_RAPIDXML
// RapidXML parses in place, so its copy of the text is part of its work and
// of its tree.
class RapidxmlTree : public Tree {
public:
    explicit RapidxmlTree(const std::string& text) : buffer_(text.begin(), text.end()) {
        // The parser needs a terminating null. It is added before the parse because growing the
        // buffer afterwards could move it away from the nodes.
        buffer_.push_back('\0');
        try {
            document_.parse<0>(buffer_.data());
            complete_ = true;
        } catch (const rapidxml::parse_error&) {
            complete_ = false;
        }
    }
    bool complete() const override { return complete_; }
    std::string write(bool indented) override {
        std::string out;
        rapidxml::print(std::back_inserter(out), document_,
                        indented ? 0 : rapidxml::print_no_indenting);
        return out;
    }

private:
    // The nodes point into this buffer, so it has to outlive document_; being declared first, it
    // is destroyed after it.
    std::vector<char> buffer_;
    rapidxml::xml_document<> document_;
    bool complete_;
};
#endif

#ifdef TOVELIN_BENCH_LIBXML2
class Libxml2Tree : public Tree {
public:
    // The null encoding leaves detection to libxml2. The length is passed as an int, which the 25
    // MB documents fit easily.
    explicit Libxml2Tree(const std::string& text)
        : document_(xmlReadMemory(text.data(), static_cast<int>(text.size()), "input.xml", nullptr,
                                  XML_PARSE_NONET)) {}
    ~Libxml2Tree() override { xmlFreeDoc(document_); }
    bool complete() const override { return document_ != nullptr; }
    std::string write(bool indented) override {
        xmlChar* memory = nullptr;
        int size = 0;
        xmlDocDumpFormatMemory(document_, &memory, &size, indented ? 1 : 0);
        std::string out(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
        // libxml2 allocated this buffer, so it is released with the library's own function, after
        // the copy.
        xmlFree(memory);
        return out;
    }

private:
    xmlDocPtr document_;
};
#endif

// Gives every tree class the one function type that Library::build holds; Tree's virtual
// destructor lets the result be freed through the base.
template <class T> std::unique_ptr<Tree> make(const std::string& text) {
    return std::make_unique<T>(text);
}

} // namespace

const std::vector<Library>& libraries() {
    // A library left out of the build keeps its place in the list with a null build, so callers
    // must test build before calling it.
    static const std::vector<Library> all = {
        {"Tovelin", make<TovelinTree>, ""},
#ifdef TOVELIN_BENCH_PUGIXML
        {"pugixml", make<PugixmlTree>, ""},
#else
        {"pugixml", nullptr, "libpugixml-dev"},
#endif
#ifdef TOVELIN_BENCH_TINYXML2
        {"TinyXML-2", make<Tinyxml2Tree>, ""},
#else
        {"TinyXML-2", nullptr, "libtinyxml2-dev"},
#endif
#ifdef TOVELIN_BENCH_RAPIDXML
        {"RapidXML", make<RapidxmlTree>, ""},
#else
        {"RapidXML", nullptr, "librapidxml-dev"},
#endif
#ifdef TOVELIN_BENCH_LIBXML2
        {"libxml2", make<Libxml2Tree>, ""},
#else
        {"libxml2", nullptr, "libxml2-dev"},
#endif
    };
    return all;
}

} // namespace bench
