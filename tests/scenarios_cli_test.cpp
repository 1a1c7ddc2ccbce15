// The console program tovelin-scenarios, run as a child process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scenario_texts.h"
#include "scenarios.h"

// Starts the console program as a child process and checks its exit status and what it writes to
// standard output and standard error. A test passes an argument list to runProgram, which sends
// both streams to temporary files and reads them back once the child has ended. The collected
// output is compared with text that expectedOutput builds from the scenario table and the expected
// notation. One test also spells its output out literally, which checks expectedOutput itself. The
// child gets this process's environment through environ.
extern char** environ;

namespace tovelin {
namespace {

// exitStatus also keeps its -1 when the child could not be started, so a comparison with 0 or 2
// then fails as well.
struct ProgramRun {
    int exitStatus = -1; ///< -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string contentsOf(std::FILE* file) {
    std::string text;
    // The child wrote through a duplicate of this descriptor and shares its file offset, which now
    // stands at the end. Without the rewind nothing would be read.
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        // Appending by count keeps NUL bytes and takes just the n bytes of a short last block.
        text.append(buffer, n);
    }
    return text;
}

ProgramRun runProgram(const std::vector<std::string>& args) {
    // The first word is both the path to start and the child's argv[0]. posix_spawn does not
    // search PATH for it.
    std::vector<std::string> words = {TOVELIN_SCENARIOS_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must be complete before this loop and stay
    // unchanged until the child has been started.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    ProgramRun run;
    // Files rather than pipes: the child can write any amount to either stream without blocking
    // while this process sits in waitpid.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // posix_spawn returns its error number instead of setting errno. After a failure the files are
    // still read, as empty, and closed below.
    if (spawnError != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
    } else if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    run.out = contentsOf(out);
    run.err = contentsOf(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

// What the program prints for the tests named, in that order: a heading per
// test, a blank line between tests, and a numbered line above every text.
std::string expectedOutput(const std::vector<int>& numbers, bool showControls) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Test numbers start at 1 and table indexes at 0, so the numbers passed in must lie
        // between 1 and 12.
        const TestScenario& scenario = testScenarios[numbers[i] - 1];
        if (i > 0) {
            out += "\n";
        }
        out += "=== Test " + std::to_string(scenario.number) + " \"" + scenario.label + "\" ===\n";
        const std::vector<std::string> texts = expected::notation(scenario.number);
        for (std::size_t k = 0; k < texts.size(); ++k) {
            out += "--- text " + std::to_string(k + 1) + " ---\n";
            std::string text = texts[k];
            if (showControls) {
                // The program's notation is the table's, with each ¶ ending a line.
                for (std::size_t at = 0; (at = text.find("¶", at)) != std::string::npos;) {
                    // The mark is longer than one byte in UTF-8, so its measured length is added.
                    // The break then goes after the whole mark and the search resumes behind it:
                    // "a¶b" becomes "a¶\nb".
                    at += std::string("¶").size();
                    text.insert(at, "\n");
                }
            } else {
                text = expected::fromNotation(text);
            }
            out += text + "\n";
        }
    }
    return out;
}

const std::vector<int> allTwelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST(ScenariosProgramTest, ShowsControlsInItsLayout) {
    const ProgramRun run = runProgram({"--show-controls", "8", "5"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, R"(=== Test 8 "Test. 8 escape" ===
--- text 1 ---
¶
<XML>¶
→<TAG attr="c:\myaa" >asdf</TAG>¶
</XML>
--- text 2 ---
c:\myaa

=== Test 5 "Test. 5: Entity and Escape Char Test" ===
--- text 1 ---
¶
<XML>¶
→<TAG attr="&lt;&apos;asdf&quot;&gt;" >asdf</TAG>¶
</XML>
)");
    // Ties expectedOutput to the literal above; the tests below rely on it alone.
    EXPECT_EQ(run.out, expectedOutput({8, 5}, true));
}

TEST(ScenariosProgramTest, RunsAllTwelveWithoutArguments) {
    const ProgramRun run = runProgram({});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expectedOutput(allTwelve, false));
}

TEST(ScenariosProgramTest, RunsAllTwelveShowingControls) {
    const ProgramRun run = runProgram({"--show-controls"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expectedOutput(allTwelve, true));
}

TEST(ScenariosProgramTest, RunsTheNamedTestsInTheGivenOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<int> numbers;
    };
    // A test may be named twice, and the option counts for the whole run even when it stands
    // between numbers.
    const Case cases[] = {
        {{"4", "11"}, {4, 11}},
        {{"12", "1", "12"}, {12, 1, 12}},
        {{"7", "--show-controls", "2"}, {7, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProgramRun run = runProgram(c.args);
        bool showControls = false;
        for (const std::string& arg : c.args) {
            showControls = showControls || arg == "--show-controls";
        }
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, expectedOutput(c.numbers, showControls));
    }
}

TEST(ScenariosProgramTest, RejectsBadArgumentsWithOneUsageLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"0"}, {"13"}, {"-1"},  {"+4"},         {"4x"},      {" 4"},
        {"x"}, {""},   {"4.0"}, {"--controls"}, {"4", "13"}, {"--show-controls", "99"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProgramRun run = runProgram(args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "") << "nothing runs when an argument is bad";
        EXPECT_NE(run.err.find("usage: tovelin-scenarios"), std::string::npos) << run.err;
        // The first line break must be the last character, so there is just one line. For an empty
        // err both sides would be npos and compare equal; the check above rules that out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(ScenariosProgramTest, HelpPrintsTheUsage) {
    const ProgramRun run = runProgram({"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    // Searching backwards from position 0 can match at the very start and nowhere else.
    EXPECT_EQ(run.out.rfind("usage: tovelin-scenarios", 0), 0u) << run.out;
}

} // namespace
} // namespace tovelin
