// Loads every input with two builds of the library and reports where what
// they give differs (see load_dump.cpp). Arguments are files or folders of
// fuzz inputs; a file ending in ".xml" is a bare text, given a default
// header. Every input is also tried under a set of other headers, and
// mutated copies of the inputs are tried as well.
//
//   compare [--mutations N] [--keep DIR] INPUT...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

std::string dumpReference(const std::uint8_t* data, std::size_t size);
std::string dumpCurrent(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// Option headers that cover the usual loads: decoding on and off, trimming,
// forced parsing, other escape characters, the custom and odd tables.
const char headers[][4] = {
    {'\x02', '\\', 0, 0}, {'\x02', 0, '\x01', 0}, {'\x03', '\\', 0, 0}, {'\x06', '\\', 0, 0},
    {'\x1b', '\\', 1, 1}, {0, 0, 0, 0},           {'\x02', ' ', 0, 0},  {'\x02', '&', 0, 4},
    {'\x0a', '\\', 0, 2}, {'\x02', '<', 0, 0},    {'\x13', '"', 0, 0},  {'\x41', '\\', 0, 0},
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (path.extension() == ".xml")
        bytes.insert(0, headers[0], 4);
    return bytes;
}

class Comparison {
public:
    explicit Comparison(std::string keep) : keep_(std::move(keep)) {}

    void check(const std::string& input) {
        ++checked_;
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
        const std::string reference = dumpReference(data, input.size());
        const std::string current = dumpCurrent(data, input.size());
        if (reference == current)
            return;
        if (differences_++ < 5)
            report(input, reference, current);
    }

    int result() const {
        std::printf("%zu inputs compared, %zu differ\n", checked_, differences_);
        return differences_ == 0 ? 0 : 1;
    }

private:
    void report(const std::string& input, const std::string& reference,
                const std::string& current) {
        std::size_t at = 0;
        while (at < reference.size() && at < current.size() && reference[at] == current[at])
            ++at;
        const std::size_t from = at > 80 ? at - 80 : 0;
        std::printf("difference at byte %zu of the dumps\n  before: %.240s\n  now:    %.240s\n", at,
                    reference.c_str() + from, current.c_str() + from);
        if (keep_.empty())
            return;
        fs::create_directories(keep_);
        const fs::path path = fs::path(keep_) / ("difference-" + std::to_string(differences_));
        std::ofstream(path, std::ios::binary) << input;
        std::printf("  input kept in %s\n", path.string().c_str());
    }

    std::string keep_;
    std::size_t checked_ = 0;
    std::size_t differences_ = 0;
};

// A copy of input with a few bytes replaced, inserted or removed, or a
// piece of another input spliced in.
std::string mutate(const std::vector<std::string>& inputs, std::mt19937& random) {
    static const char bytes[] = "<>/?!-[]&;\"'= \t\n\\abcXCDATA#x";
    std::string text = inputs[random() % inputs.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && text.size() > 4; ++e) {
        const std::size_t at = 4 + random() % (text.size() - 4);
        const char byte = bytes[random() % (sizeof bytes - 1)];
        switch (random() % 4) {
        case 0:
            text[at] = byte;
            break;
        case 1:
            text.insert(at, 1, byte);
            break;
        case 2:
            text.erase(at, 1 + random() % 3);
            break;
        default: {
            const std::string& other = inputs[random() % inputs.size()];
            if (other.size() > 4)
                text.insert(at, other.substr(4 + random() % (other.size() - 4), 1 + random() % 40));
        }
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    long mutations = 20000;
    std::string keep;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--mutations" && i + 1 < argc) {
            mutations = std::strtol(argv[++i], nullptr, 10);
        } else if (argument == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (fs::is_directory(argument)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(argument))
                if (entry.is_regular_file())
                    inputs.push_back(readFile(entry.path()));
        } else {
            inputs.push_back(readFile(argument));
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: compare [--mutations N] [--keep DIR] INPUT...\n");
        return 2;
    }
    Comparison comparison(keep);
    for (const std::string& input : inputs) {
        comparison.check(input);
        for (const char* header : headers)
            if (input.size() >= 4)
                comparison.check(std::string(header, 4) + input.substr(4));
    }
    std::mt19937 random(12345);
    for (long round = 0; round < mutations; ++round)
        comparison.check(mutate(inputs, random));
    return comparison.result();
}
