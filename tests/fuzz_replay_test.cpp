// Replays every input kept from fuzzing (fuzz/regressions), the seed texts
// (fuzz/seeds) and the seeds of the editing and HTML targets
// (fuzz/edit_seeds, fuzz/html_seeds) through the fuzz targets' checks, so a
// fault once found stays fixed. A broken check aborts the program with its
// message.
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

std::vector<Input> keptInputs() {
    std::vector<Input> inputs;
    const fs::path root = TOVELIN_FUZZ_DIR;
    for (const char* target : {"parse", "entity", "edit", "html"}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(root / "regressions" / target)) {
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            inputs.push_back({caseName(target, file), target, readFile(file)});
    }
    // The editing target's seeds, as they are.
    std::vector<fs::path> editSeeds;
    for (const auto& entry : fs::directory_iterator(root / "edit_seeds"))
        editSeeds.push_back(entry.path());
    std::sort(editSeeds.begin(), editSeeds.end());
    for (const fs::path& seed : editSeeds)
        inputs.push_back({caseName("editseed", seed), "edit", readFile(seed)});
    // Each seed text under the default options and under options that trim,
    // force and decode nothing.
    const std::vector<std::vector<std::uint8_t>> headers = {{0x02, '\\', 0x11, 0x00},
                                                            {0x55, 0x00, 0x6c, '#'}};
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(root / "seeds"))
        seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path& seed : seeds) {
        const std::vector<std::uint8_t> text = readFile(seed);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            std::vector<std::uint8_t> bytes = headers[i];
            bytes.insert(bytes.end(), text.begin(), text.end());
            inputs.push_back({caseName("seed" + std::to_string(i), seed.stem()), "parse", bytes});
        }
    }
    // The HTML seed pages, as the HTML target reads them.
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(root / "html_seeds"))
        pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    for (const fs::path& page : pages)
        inputs.push_back({caseName("htmlseed", page.stem()), "html", readFile(page)});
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
    else
        fuzz::checkEntityInput(input.bytes.data(), input.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzReplay, ::testing::ValuesIn(keptInputs()),
                         [](const ::testing::TestParamInfo<Input>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace tovelin
