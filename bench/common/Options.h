// Command-line options of the benchmark programs: "--name=value".
#pragma once

#include <string>

namespace bench {

// The value of the first "--name=value" argument, or empty when there is none.
inline std::string Option(int argc, char** argv, const std::string& name) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(prefix, 0) == 0) {
            return arg.substr(prefix.size());
        }
    }
    return {};
}

} // namespace bench
