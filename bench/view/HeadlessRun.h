// The main program of the view benchmarks that need windows: a headless application with the
// image-view module started around the run, and fresh processes of the same program for
// benchmarks that compare sides each in a process of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// Runs the benchmarks selected on the command line, reporting through reporter, then removes
// the fixture folder that folder() names (nothing when it is empty). Returns the exit status.
int RunHeadless(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                const std::string& (*folder)());

// Runs this program again in a fresh process with args (argv[1] on) and returns what it wrote
// to its standard output; nothing when it could not be started or did not exit with 0. With
// twoCores the new process runs on processors 0 and 1 only.
std::optional<std::string> RunSelf(const std::vector<std::string>& args, bool twoCores);

} // namespace bench
