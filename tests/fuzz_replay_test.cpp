// Replays every input kept from fuzzing (fuzz/regressions), the seed texts
// (fuzz/seeds) and the seeds of the editing, HTML and command-line targets
// (fuzz/edit_seeds, fuzz/html_seeds, fuzz/cli_seeds) through the fuzz
// targets' checks, so a fault once found stays fixed. A broken check aborts
// the program with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_cases.h"

namespace tovelin {
namespace {

namespace fs = std::filesystem;

struct Input {
    std::string name; // target, then file name, as the case name
    std::string target;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string caseName(const std::string& target, const fs::path& file) {
    std::string name = target + "_" + file.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// The files of directory, but those whose names begin with '.', in order.
std::vector<fs::path> filesIn(const fs::path& directory) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Input> keptInputs() {
    std::vector<Input> inputs;
    const fs::path root = TOVELIN_FUZZ_DIR;
    std::vector<std::string> targets = {"parse", "entity", "edit", "html"};
#ifdef TOVELIN_FUZZ_CLI
    targets.push_back("cli");
#endif
    for (const std::string& target : targets) {
        for (const fs::path& file : filesIn(root / "regressions" / target))
            inputs.push_back({caseName(target, file), target, readFile(file)});
    }
    // The editing target's seeds, as they are.
    for (const fs::path& seed : filesIn(root / "edit_seeds"))
        inputs.push_back({caseName("editseed", seed), "edit", readFile(seed)});
    // Each seed text under the default options and under options that trim,
    // force and decode nothing.
    const std::vector<std::vector<std::uint8_t>> headers = {{0x02, '\\', 0x11, 0x00},
                                                            {0x55, 0x00, 0x6c, '#'}};
    for (const fs::path& seed : filesIn(root / "seeds")) {
        const std::vector<std::uint8_t> text = readFile(seed);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            std::vector<std::uint8_t> bytes = headers[i];
            bytes.insert(bytes.end(), text.begin(), text.end());
            inputs.push_back({caseName("seed" + std::to_string(i), seed.stem()), "parse", bytes});
        }
    }
    // The HTML seed pages, as the HTML target reads them.
    for (const fs::path& page : filesIn(root / "html_seeds"))
        inputs.push_back({caseName("htmlseed", page.stem()), "html", readFile(page)});
#ifdef TOVELIN_FUZZ_CLI
    // The command-line target's seeds: texts in the encodings it converts.
    for (const fs::path& seed : filesIn(root / "cli_seeds"))
        inputs.push_back({caseName("cliseed", seed), "cli", readFile(seed)});
#endif
    return inputs;
}

class FuzzReplay : public ::testing::TestWithParam<Input> {};

TEST_P(FuzzReplay, PassesTheChecks) {
    const Input& input = GetParam();
    if (input.target == "parse")
        fuzz::checkParseInput(input.bytes.data(), input.bytes.size());
    else if (input.target == "edit")
        fuzz::checkEditInput(input.bytes.data(), input.bytes.size());
    else if (input.target == "html")
        fuzz::checkHtmlInput(input.bytes.data(), input.bytes.size());
#ifdef TOVELIN_FUZZ_CLI
    else if (input.target == "cli")
        fuzz::checkCliInput(input.bytes.data(), input.bytes.size());
#endif
    else
        fuzz::checkEntityInput(input.bytes.data(), input.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzReplay, ::testing::ValuesIn(keptInputs()),
                         [](const ::testing::TestParamInfo<Input>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace tovelin
