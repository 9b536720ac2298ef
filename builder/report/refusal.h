// What stops a command: thrown where the refusal is found, told once where
// the command ends ("veyrand-pack: error: " and its text), after which the
// command ends with status 2 and has written nothing. The findings sink
// (findings.h) is the other thing a build tells: a report, gathered whole
// before the build decides, whose errors end the build by one refusal.
#pragma once

#include <stdexcept>
#include <string>

namespace veyrand::report {

// A std::runtime_error, so that the place that tells it tells the faults
// the system gives (a file that cannot be written) the same way.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace veyrand::report
