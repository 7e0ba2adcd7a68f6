#pragma once
// What every example's main() shares: the example's work runs inside RunExample, which reports
// what went wrong on standard error (an engine error as its class and message, any other
// error after the program's name) and gives exit status 1 then; RunOutputExample also takes
// the one argument of an example that only writes a PDF.

#include "platform/Exception.h"

#include <cstdio>
#include <exception>
#include <string>

namespace pressglint::examples {

/// Runs `work` (which returns the exit status) and returns its status, or 1 when it throws.
template <typename TWork> int RunExample(const char* program, TWork&& work) {
    try {
        return work();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName().c_str(), e.Message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    return 1;
}

/// The main() of an example whose one argument is the PDF it writes: RunExample of
/// work(output), or "usage: PROGRAM <output.pdf>" and status 2 for other arguments.
template <typename TWork>
int RunOutputExample(int argc, char** argv, const char* program, TWork&& work) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.pdf>\n", program);
        return 2;
    }
    const std::string output = argv[1];
    return RunExample(program, [&] { return work(output); });
}

} // namespace pressglint::examples
