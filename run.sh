#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the viewer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./tools/install-packages.sh

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
cmake --build build/release -j "$(nproc)"

app=build/release/app/zentrovia-rezed
if [ ! -x "$app" ]; then
    echo "The application is not built yet: only its libraries exist so far."
    exit 0
fi
exec "$app" "$@"
