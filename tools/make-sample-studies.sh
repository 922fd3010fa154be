#!/usr/bin/env bash
# Makes the demo's sample studies in FOLDER from the DICOM files python3-pydicom ships, with
# DCMTK's tools: a CT series of five slices (CT_small.dcm with new UIDs, instance numbers and
# positions), its presentation state (dcmpsmk) and a JPEG of its first slice (dcmj2pnm), an MR
# image (MR_small.dcm) and a multi-frame RT dose (rtdose.dcm), each in a study of its own.
# The folder is made under a temporary name and renamed when complete; an existing FOLDER is
# left as it is.
set -euo pipefail

out=${1:?usage: make-sample-studies.sh FOLDER}
src=${ZR_PYDICOM_TEST_FILES:-/usr/lib/python3/dist-packages/pydicom/data/test_files}
slices=5
thickness=5

if [ -e "$out" ]; then
    exit 0
fi
for tool in dcmodify dcmj2pnm dcmpsmk dcmdump; do
    command -v "$tool" >/dev/null || { echo "make-sample-studies: $tool is missing" >&2; exit 1; }
done
for file in CT_small.dcm MR_small.dcm rtdose.dcm; do
    [ -r "$src/$file" ] || { echo "make-sample-studies: $src/$file is missing" >&2; exit 1; }
done

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.partial.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The value of one element of a file, without its brackets.
value() {
    dcmdump -q +P "$2" "$1" | sed -n 's/^[^[]*\[\(.*\)\].*$/\1/p' | head -n 1
}

# A copy of a file in a new study and series, with a new SOP Instance UID.
new_study() {
    cp "$1" "$2"
    dcmodify -nb -q -gst -gse -gin "$2"
}

mkdir "$work/ct" "$work/mr" "$work/rtdose"

first="$work/ct/ct01.dcm"
new_study "$src/CT_small.dcm" "$first"
study=$(value "$first" StudyInstanceUID)
series=$(value "$first" SeriesInstanceUID)
IFS='\' read -r x y z < <(value "$first" ImagePositionPatient)
location=$(value "$first" SliceLocation)
for ((i = 1; i <= slices; i++)); do
    file=$(printf '%s/ct/ct%02d.dcm' "$work" "$i")
    [ "$i" -eq 1 ] || cp "$src/CT_small.dcm" "$file"
    shift_mm=$(((i - 1) * thickness))
    zi=$(awk -v z="$z" -v d="$shift_mm" 'BEGIN { printf "%.4f", z + d }')
    li=$(awk -v l="$location" -v d="$shift_mm" 'BEGIN { printf "%.4f", l + d }')
    args=(-i "(0020,0013)=$i" -i "(0020,0032)=$x\\$y\\$zi" -i "(0020,1041)=$li"
        -i "(0008,103e)=Sample CT")
    if [ "$i" -ne 1 ]; then
        args+=(-gin -i "(0020,000d)=$study" -i "(0020,000e)=$series")
    fi
    dcmodify -nb -q "${args[@]}" "$file"
done
dcmpsmk -q "$first" "$work/ct/pr.dcm"
dcmj2pnm -q --write-jpeg +Wm "$first" "$work/ct/picture.jpg"

new_study "$src/MR_small.dcm" "$work/mr/mr.dcm"
new_study "$src/rtdose.dcm" "$work/rtdose/dose.dcm"

mv "$work" "$out"
trap - EXIT
