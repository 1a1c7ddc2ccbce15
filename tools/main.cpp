// tovelin: format, check and search XML files with the Tovelin library.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = tovelin::cli::run(args, std::cin, std::cout, std::cerr);
    if (std::cout) {
        errno = 0;
        std::cout.flush();
        if (!std::cout) {
            // The last of the output, held in the stream's buffer until now.
            std::cerr << "tovelin: cannot write standard output: "
                      << (errno ? std::strerror(errno) : "write error") << '\n';
            return 2;
        }
    }
    return std::cout ? status : 2;
}
