#!/bin/sh
# Host costs beside their references, each pair run in turn (A B A B ...) in one run; prints
# the median wall time and the largest resident size of each, and the ratio of the medians.
#   bench/host_costs.sh BUILD_DIR WORK_DIR [RUNS]
# WORK_DIR gets about 3 GB of data: a 1,000,000-item title list and a package of 10,000 files,
# a saved list of 300,000 items, 10,000 small packages and a 1 GiB folder to package.
set -eu
build=$1 work=$2 runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/bench/host_costs_bench qpk=$build/tools/qpk/qpk
mkdir -p "$work" && cd "$work"
[ -f L/list.txt ] || "$bench" make-list L
[ -f S/DEST/INSTALL.ITL ] || "$bench" make-saved S 300000
[ -d P/PKGS ] || "$bench" make-packages P 10000
if [ ! -f Q/big.man ]; then
    mkdir -p Q
    { echo 'title "Big one"'; for i in $(seq 0 15); do
        head -c 67108864 /dev/urandom >Q/f$i.bin; echo "file DATA\\F$i.BIN 1 f$i.bin"; done; } >Q/big.man
fi
[ -f big.qpk ] || "$qpk" build Q/big.man -o big.qpk

# One run: "wall_seconds max_resident_kilobytes".
one() { /usr/bin/time -f '%e %M' -o "$work/.time" sh -c "$1" >/dev/null 2>&1; cat "$work/.time"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
pair() {
    label=$1 a=$2 b=$3
    : >"$work/.a"; : >"$work/.b"
    one "$a" >/dev/null; one "$b" >/dev/null # warm the cache
    i=0
    while [ $i -lt "$runs" ]; do one "$a" >>"$work/.a"; one "$b" >>"$work/.b"; i=$((i + 1)); done
    wa=$(cut -d' ' -f1 "$work/.a" | median) wb=$(cut -d' ' -f1 "$work/.b" | median)
    ma=$(cut -d' ' -f2 "$work/.a" | sort -n | tail -1) mb=$(cut -d' ' -f2 "$work/.b" | sort -n | tail -1)
    awk -v l="$label" -v wa="$wa" -v wb="$wb" -v ma="$ma" -v mb="$mb" 'BEGIN {
        printf "%-34s %7.2f s %7.0f MB | reference %7.2f s %7.0f MB | ratio %5.2f\n",
               l, wa, ma / 1024, wb, mb / 1024, (wb > 0 ? wa / wb : 0) }'
}

pair "size, 10,000 files / 1M items" "$bench size L" "awk -f $here/list_join.awk L/list.txt L/files.txt"
pair "load of 300,000 items" "$bench load S" "cat S/DEST/INSTALL.ITL"
pair "headers of 10,000 packages" "$bench scan P" "cat P/PKGS/*.QPK"
pair "qpk build, 1 GiB" "$qpk build Q/big.man -o built.qpk" "cat Q/*.bin >cat.out"
pair "qpk check, 1 GiB" "$qpk check big.qpk" "cat big.qpk"
"$bench" load S
rm -f built.qpk cat.out .a .b .time
