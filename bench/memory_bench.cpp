// The peak memory of the tovelin program: writes the 25 MB address book and a
// text nested 100,000 deep into a folder, runs tovelin on each with its
// output to /dev/null, and takes the peak resident memory of each run from
// the kernel's account of the finished child. Prints the figures as JSON.
// The inputs are made in a child of their own, so that this process stays
// small: a child's peak counts the memory of the process it was forked from.
//
//   memory_bench TOVELIN FOLDER
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "inputs.h"

namespace {

// One run of the program on one file.
struct Run {
    const char* input; // what the file holds, as the table shows it
    std::string path;
    const char* command; // the arguments before the file, as the table shows them
    std::vector<std::string> args;
    double limitPerInputByte; // the target: peak below this many input bytes; 0 for none
    double limitBytes;        // the target as a number of bytes; 0 for none
};

struct Outcome {
    bool ran = false;
    int status = -1;
    long peakBytes = 0;
};

// Runs program with args, its output and messages to /dev/null (its exit
// status tells how it went), and returns its exit
// status and peak resident memory.
Outcome runChild(const std::string& program, const std::vector<std::string>& args) {
    Outcome outcome;
    const pid_t child = fork();
    if (child < 0)
        return outcome;
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0 || dup2(devNull, STDERR_FILENO) < 0)
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child)
        return outcome;
    outcome.ran = true;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.peakBytes = usage.ru_maxrss * 1024L; // kilobytes on Linux
    return outcome;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

std::string deepText() {
    for (const bench::Shape& shape : bench::shapes()) {
        if (std::strcmp(shape.name, "deep nesting") == 0)
            return shape.generate(7 * 100000); // seven bytes a level
    }
    return std::string();
}

// Writes the inputs, in a child process; false when that fails.
bool writeInputs(const std::string& book, const std::string& inPlace, const std::string& deep) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const std::string bookText = bench::addressBook(bench::documentSize);
        const bool written = writeFile(book, bookText) && writeFile(inPlace, bookText) &&
                             writeFile(deep, deepText());
        _exit(written ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: memory_bench TOVELIN FOLDER\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string folder = argv[2];
    const std::string book = folder + "/address-book.xml";
    const std::string inPlace = folder + "/address-book-in-place.xml";
    const std::string deep = folder + "/deep.xml";
    if (!writeInputs(book, inPlace, deep)) {
        std::cerr << "memory_bench: cannot write the inputs into " << folder << '\n';
        return 2;
    }

    const double megabytes = 1 << 20;
    const Run runs[] = {
        {"address book", book, "format", {"format", book}, 3, 0},
        {"address book", inPlace, "format -i", {"format", "-i", inPlace}, 3, 0},
        {"address book", book, "check", {"check", book}, 3, 0},
        // find holds the whole tree: the reference the streamed runs are measured against.
        {"address book", book, "find NoSuchName", {"find", "NoSuchName", book}, 0, 0},
        {"nested 100,000 deep", deep, "format", {"format", deep}, 0, 200 * megabytes},
        {"nested 100,000 deep",
         deep,
         "format --one-line",
         {"format", "--one-line", deep},
         0,
         200 * megabytes},
    };
    std::cout << "[\n";
    bool first = true;
    for (const Run& run : runs) {
        const std::uintmax_t inputBytes = std::filesystem::file_size(run.path);
        const Outcome outcome = runChild(program, run.args);
        std::cout << (first ? "" : ",\n") << "  {\"input\": \"" << run.input
                  << "\", \"command\": \"" << run.command << "\", \"input_bytes\": " << inputBytes
                  << ", \"ran\": " << (outcome.ran ? "true" : "false")
                  << ", \"status\": " << outcome.status << ", \"peak_bytes\": " << outcome.peakBytes
                  << ", \"limit_per_input_byte\": " << run.limitPerInputByte
                  << ", \"limit_bytes\": " << static_cast<long long>(run.limitBytes) << "}";
        first = false;
    }
    std::cout << "\n]\n";
    std::remove(book.c_str());
    std::remove(inPlace.c_str());
    std::remove(deep.c_str());
    return 0;
}
