// klevra-play: the command-line front of the simulated machine.
#include <iostream>
#include <string>
#include <vector>

#include "play_job.h"

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<klevra::play::PlayOptions> options = klevra::play::ParseCommandLine(args, &error);
    if (!options) {
        std::cerr << "klevra-play: " << error << "\n";
        klevra::play::PrintUsage(std::cerr);
        return 2;
    }
    if (options->help) {
        klevra::play::PrintUsage(std::cout);
        return 0;
    }
    return klevra::play::RunPlayJob(*options, std::cout, std::cerr);
}
