// Sides of a benchmark run in fresh processes, alternating: each round runs every side once,
// the first side moving one place on per round, so that no side always runs right after the
// same other one.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// run starts one side's process and returns its standard output, which holds "ms=<value>";
// nothing when it failed. Returns the values by side in run order; nothing when a run failed
// (its side written to standard error).
inline std::optional<std::map<std::string, std::vector<double>>>
RunAlternating(const std::vector<std::string>& sides, int rounds,
               const std::function<std::optional<std::string>(const std::string&)>& run) {
    std::map<std::string, std::vector<double>> samples;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::string& side = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
            const std::optional<std::string> output = run(side);
            double ms = 0.0;
            if (!output || std::sscanf(output->c_str(), "ms=%lf", &ms) != 1) {
                std::fprintf(stderr, "the %s side failed\n", side.c_str());
                return std::nullopt;
            }
            samples[side].push_back(ms);
        }
    }
    return samples;
}

} // namespace bench
