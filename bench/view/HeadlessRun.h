// The main program of the view benchmarks that need windows: a headless application with the
// image-view module started around the run.
#pragma once

#include <string>

#include <benchmark/benchmark.h>

namespace bench {

// Runs the benchmarks selected on the command line, reporting through reporter, then removes
// the fixture folder that folder() names (nothing when it is empty). Returns the exit status.
int RunHeadless(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                const std::string& (*folder)());

} // namespace bench
