// klevra-play: the command-line front of the simulated machine.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "output_file.h"
#include "play_job.h"

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<klevra::play::PlayOptions> options = klevra::play::ParseCommandLine(args, &error);
    if (!options) {
        std::cerr << "klevra-play: " << error << "\n(klevra-play --help lists the options)\n";
        return 2;
    }
    if (options->help) {
        klevra::play::PrintUsage(std::cout);
        return 0;
    }
    klevra::play::RemoveTemporaryOutputsOnSignals();
    try {
        return klevra::play::RunPlayJob(*options, std::cout, std::cerr, isatty(STDOUT_FILENO) != 0);
    } catch (const std::exception &e) {
        // What the job does not foresee still ends in one line, not an abort.
        std::cout << std::flush;
        std::cerr << "klevra-play: " << e.what() << "\n";
        return 1;
    }
}
