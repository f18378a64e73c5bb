#!/bin/bash
# Compares the per-frame surface hashes of two frame-hashes binaries over every
# test ROM of the build and the EmuTOS desktop, on the ST and the STE, in the
# five output set-ups. Usage: compare.sh REFERENCE CANDIDATE BUILD_DIR [SHARED_DIR]
# Prints one line per run that differs and "all N runs identical" otherwise.
set -eu
ref=$(realpath "$1") new=$(realpath "$2") build=$(realpath "$3") shared=$(realpath "${4:-$(dirname "$0")/../../../shared}")
work=$(mktemp -d "${TMPDIR:-/tmp}/frame-hashes-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
for rom in "$build"/tests/video/roms/*.img "$build"/tests/roms/*.img "$shared"/emutos/etos256uk.img; do
    [ -f "$rom" ] || continue
    frames=300
    case $rom in *etos256uk.img) frames=1500 ;; esac
    for machine in 0 1; do
        for mode in 0 1 2 3 texture; do
            echo "$rom $frames $machine $mode"
        done
    done
done >runs
run_one() {
    name=$(echo "$1 $3 $4" | tr '/ ' '__')
    mkdir -p "$name" && cd "$name"
    "$5" --rom "$1" --frames "$2" --machine "$3" --mode "$4" >ref.txt 2>&1 || true
    "$6" --rom "$1" --frames "$2" --machine "$3" --mode "$4" >new.txt 2>&1 || true
    local n
    n=$(grep -c '^[0-9]* [0-9a-f]*$' ref.txt || true)
    if ! cmp -s ref.txt new.txt; then
        echo "differs: $(basename "$1") machine $3 mode $4"
    elif [ "$n" != "$2" ]; then
        echo "same, $n frames only: $(basename "$1") machine $3 mode $4"
    else
        echo same
    fi
}
export -f run_one
while read -r rom frames machine mode; do
    echo "$rom $frames $machine $mode $ref $new"
done <runs | xargs -P 6 -L 1 bash -c 'run_one "$@"' _ >results
total=$(wc -l <results)
grep '^same, ' results | sort || true
if grep '^differs' results; then exit 1; fi
echo "all $total runs identical"
