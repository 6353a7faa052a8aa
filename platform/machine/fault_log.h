// Faults of the simulated machine that real Windows would answer with a crash or a bug check
// (a view unmapped from the wrong process, a process ending with kernel pages still mapped, a
// reference to something that is not an object). They are recorded, not fatal, so a test can show
// them; a test that expects none checks that the log stayed empty.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace machine {

class FaultLog {
public:
    static FaultLog &Current();
    // Records the fault and echoes it to stderr.
    void Record(std::string what);
    std::vector<std::string> Entries();
    // Returns the entries and empties the log.
    std::vector<std::string> Take();
    size_t Count();
    void Clear();

private:
    std::mutex lock_;
    std::vector<std::string> entries_;
};

}  // namespace machine
