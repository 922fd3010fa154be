#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the demo: the stand-in cloud
# service on 127.0.0.1 with the sample studies, and the viewer with a profile of its own under
# build/demo (the user's own settings stay untouched). The service stops when the viewer exits.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./tools/install-packages.sh

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
cmake --build build/release -j "$(nproc)"

demo="$PWD/build/demo"
./tools/make-sample-studies.sh "$demo/studies"
mkdir -p "$demo/config" "$demo/data" "$demo/tmp"
chmod 700 "$demo" "$demo/config" "$demo/data" "$demo/tmp"
export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" TMPDIR="$demo/tmp"

# A throwaway account of the local stand-in for this run, and the access codes it hands out.
random_text() { head -c 96 /dev/urandom | base64 | tr -dc "$1" | cut -c "1-$2"; }
password=$(random_text 'A-Za-z0-9' 12)
account_code="AC-$(random_text '0-9' 8)"
vcd_code="VCD-$(random_text '0-9' 8)"
studies=$(for f in ct/ct01.dcm mr/mr.dcm rtdose/dose.dcm; do
    dcmdump -q +P StudyInstanceUID "$demo/studies/$f" | sed -n 's/^[^[]*\[\(.*\)\].*$/\1/p'
done | paste -sd, -)
(
    umask 077
    printf 'account demo:%s\naccount-code demo:%s\ncode %s:%s\n' \
        "$password" "$account_code" "$vcd_code" "$studies" >"$demo/accounts"
)

service_out="$demo/service.address"
: >"$service_out"
build/release/sim/rezed-service/rezed-service --folder "$demo/studies" \
    --accounts "$demo/accounts" >"$service_out" 2>"$demo/service.log" &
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
build/release/sim/demo/demo-profile --vcd-access "$address"

echo "Stand-in cloud service: $address"
echo "Cloud account:          demo   password: $password"
echo "Virtual CD access code: $vcd_code"

app=build/release/app/zentrovia-rezed
if [ ! -x "$app" ]; then
    echo "The viewer is not built yet: only its libraries exist so far."
    exit 0
fi
"$app"
