#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the demo: the stand-in cloud
# service on 127.0.0.1 with the sample studies, and the viewer with a profile of its own under
# build/demo (the user's own settings stay untouched). The service stops when the viewer exits.
#
# ./run.sh --smoke starts the same service (on a free port) and the viewer offscreen with a
# fresh profile under build/demo-smoke, walks both roads to an image through the program's
# seams (open the virtual CD; sign in, search and double-click a row) and exits 0 when both
# reached the sample images. It runs the programs ./test.sh builds (build/asan) and builds
# only what of them is missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

smoke=false
case "${1:-}" in
"") ;;
--smoke) smoke=true ;;
*)
    echo "Usage: ./run.sh [--smoke]" >&2
    exit 2
    ;;
esac

./tools/install-packages.sh

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
if $smoke; then
    build=build/asan
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=address,undefined \
            -DZR_WARNINGS_AS_ERRORS=ON "${launcher[@]}" >/dev/null
    fi
    cmake --build "$build" -j "$(nproc)" --target rezed-service demo-profile zentrovia-smoke >/dev/null
    demo="$PWD/build/demo-smoke"
    rm -rf "$demo"
    port=(--port 0)
else
    build=build/release
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF \
        "${launcher[@]}" >/dev/null
    cmake --build "$build" -j "$(nproc)"
    demo="$PWD/build/demo"
    port=()
fi

studies="$PWD/build/demo/studies"
./tools/make-sample-studies.sh "$studies"
mkdir -p "$demo/config" "$demo/data" "$demo/tmp" "$demo/runtime"
chmod 700 "$demo" "$demo/config" "$demo/data" "$demo/tmp" "$demo/runtime"
# The runtime folder too: a viewer already running elsewhere is not asked to come forward.
export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" TMPDIR="$demo/tmp" \
    XDG_RUNTIME_DIR="$demo/runtime"

# A throwaway account of the local stand-in for this run, and the access codes it hands out.
random_text() { head -c 96 /dev/urandom | base64 | tr -dc "$1" | cut -c "1-$2"; }
password=$(random_text 'A-Za-z0-9' 12)
account_code="AC-$(random_text '0-9' 8)"
vcd_code="VCD-$(random_text '0-9' 8)"
uids=$(for f in ct/ct01.dcm mr/mr.dcm rtdose/dose.dcm; do
    dcmdump -q +P StudyInstanceUID "$studies/$f" | sed -n 's/^[^[]*\[\(.*\)\].*$/\1/p'
done | paste -sd, -)
(
    umask 077
    printf 'account demo:%s\naccount-code demo:%s\ncode %s:%s\n' \
        "$password" "$account_code" "$vcd_code" "$uids" >"$demo/accounts"
)

service_out="$demo/service.address"
: >"$service_out"
"$build/sim/rezed-service/rezed-service" --folder "$studies" --accounts "$demo/accounts" \
    "${port[@]}" >"$service_out" 2>"$demo/service.log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
address=""
for _ in $(seq 100); do
    address=$(head -n 1 "$service_out")
    [ -n "$address" ] && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "The stand-in cloud service did not start:" >&2
        cat "$demo/service.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$address" ]; then
    echo "The stand-in cloud service did not answer in time." >&2
    exit 1
fi
"$build/sim/demo/demo-profile" --vcd-access "$address"

if $smoke; then
    echo "Smoke run against the stand-in cloud service at $address"
    QT_QPA_PLATFORM=offscreen ZR_SMOKE_PASSWORD="$password" "$build/tests/e2e/zentrovia-smoke" \
        --studies "$studies" --server "$address" --user demo --access-code "$vcd_code"
    echo "Smoke run passed: both roads reached the sample images."
    exit 0
fi

echo "Stand-in cloud service: $address"
echo "Cloud account:          demo   password: $password"
echo "Virtual CD access code: $vcd_code"

app="$build/app/zentrovia-rezed"
if [ ! -x "$app" ]; then
    echo "The viewer is not built yet: only its libraries exist so far."
    exit 0
fi
"$app"
