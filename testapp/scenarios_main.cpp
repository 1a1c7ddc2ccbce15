// tovelin-scenarios: runs the scenarios of TestTovelin without a display and
// prints every text they show.
//
//   tovelin-scenarios [--show-controls] [NUMBER...]
//
// With no numbers all twelve run in button order; otherwise the ones named,
// in the order given. Each test gets a heading line, and each text a line of
// its own above it. --show-controls prints TAB as → and the line break "\r\n"
// as ¶ followed by a real line break.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "scenarios.h"

namespace {

using tovelin::MessageSink;
using tovelin::TestScenario;
using tovelin::testScenarios;

constexpr const char* usageText =
    "usage: tovelin-scenarios [--show-controls] [NUMBER...], NUMBER from 1 to 12";

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Prints each text under a line that numbers it within its test.
class ConsoleSink : public MessageSink {
public:
    explicit ConsoleSink(bool showControls) : showControls_(showControls) {}

    void show(const char* text) override {
        ++shown_;
        print("--- text " + std::to_string(shown_) + " ---\n");
        print(showControls_ ? withVisibleControls(text) : std::string(text));
        print("\n");
    }

    int shown() const { return shown_; }

private:
    static std::string withVisibleControls(const char* text) {
        std::string out;
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p == '\t') {
                out += "→";
            } else if (p[0] == '\r' && p[1] == '\n') {
                out += "¶\n";
                ++p;
            } else {
                out += *p;
            }
        }
        return out;
    }

    bool showControls_;
    int shown_ = 0;
};

// The scenario with that number, written in plain decimal; null otherwise.
const TestScenario* scenarioNamed(std::string_view arg) {
    int number = 0;
    const char* end = arg.data() + arg.size();
    const auto [stop, error] = std::from_chars(arg.data(), end, number);
    if (arg.empty() || error != std::errc() || stop != end) {
        return nullptr;
    }
    for (const TestScenario& scenario : testScenarios) {
        if (scenario.number == number) {
            return &scenario;
        }
    }
    return nullptr;
}

void run(const TestScenario& scenario, bool showControls) {
    print("=== Test " + std::to_string(scenario.number) + " \"" + scenario.label + "\" ===\n");
    ConsoleSink sink(showControls);
    scenario.run(sink);
    if (sink.shown() == 0) {
        print("(no texts)\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    bool showControls = false;
    std::vector<const TestScenario*> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--show-controls") {
            showControls = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("%s\n", usageText);
            return 0;
        } else if (const TestScenario* scenario = scenarioNamed(arg)) {
            chosen.push_back(scenario);
        } else {
            std::fprintf(stderr, "tovelin-scenarios: bad argument '%s'; %s\n", argv[i], usageText);
            return 2;
        }
    }
    if (chosen.empty()) {
        for (const TestScenario& scenario : testScenarios) {
            chosen.push_back(&scenario);
        }
    }

    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (i > 0) {
            print("\n");
        }
        run(*chosen[i], showControls);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
