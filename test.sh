#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds every test with AddressSanitizer
# and UndefinedBehaviorSanitizer (warnings as errors) and runs them all; the thread-heavy suites run once more
# under ThreadSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./tools/install-packages.sh

echo "== format"
# Every C++ file git tracks must be as the committed .clang-format lays it out.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

echo "== build (address, undefined)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=address,undefined -DZR_WARNINGS_AS_ERRORS=ON \
    "${launcher[@]}" >/dev/null
cmake --build build/asan -j "$jobs"

echo "== tests (address, undefined)"
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600

# Suites labelled "threads" are built and run a second time under ThreadSanitizer.
echo "== build (thread)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=thread -DZR_WARNINGS_AS_ERRORS=ON \
    -DZR_BUILD_BENCH=OFF -DZR_BUILD_APP=OFF "${launcher[@]}" >/dev/null
tsan_targets=$(grep -rl 'LABELS.*threads' tests/*/CMakeLists.txt | xargs sed -n 's/^zr_add_test_suite(\([a-z_]*\).*/\1/p')
cmake --build build/tsan -j "$jobs" --target $tsan_targets
echo "== tests (thread)"
ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 600 -L threads
