#!/bin/sh
# The host cost of a download beside rz's, in one run: `trellan get` of a file from
# trellan-emu behind pace-relay (a device that sends byte by byte at 960 bytes/s), the same
# file uploaded with `trellan put`, and the file sent by sz to rz (XMODEM-1K and ZMODEM) over
# pace-relay --pair, the same pacing between two pseudo-terminals. Each transfer runs once
# plain (wall, share of the wire's limit, CPU) and the receivers once more under strace -c -f
# (system calls: all of them, and the reads, waits and sleeps among them).
#   bench/recv_costs.sh BUILD_DIR [BYTES]        (BYTES: 65536; about 8 minutes)
# RECV_COSTS_BIN=OTHER_BUILD_DIR runs the trellan and trellan-emu of another build (the
# figures before a change) with this build's pace-relay.
# The wire's limit is the time the bytes the relay carried, both ways, take at 960 bytes/s:
# both protocols wait for each block's answer, so their two directions take turns (ZMODEM's
# few answers overlap its data, so its limit is a little less than that). The file's bytes
# 0x11 and 0x13 are spaces: sz and rz switch their tty to XON/XOFF and XMODEM cannot escape
# them.
set -eu
build=$(cd "$1" && pwd) bytes=${2:-65536}
bin=$(cd "${RECV_COSTS_BIN:-$build}" && pwd)
emu=$bin/tools/emu/trellan-emu relay=$build/bench/pace-relay trellan=$bin/tools/trellan/trellan
for tool in strace sz rz; do
    command -v $tool >/dev/null || { echo "recv_costs: $tool is needed (apt-get install $tool lrzsz)" >&2; exit 2; }
done
work=$(mktemp -d)
# Every program started, by its process id, so that a failure inside a run ends them too.
cleanup() {
    [ ! -f "$work/pids" ] || while read -r p; do kill "$p" 2>/dev/null || true; done <"$work/pids"
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir -p "$work/b" "$work/x" "$work/z" "$work/cfg"
head -c "$bytes" /dev/urandom | tr '\021\023' '  ' >"$work/b/BENCH.BIN"
export QEVO_CONFIG_DIR="$work/cfg"

# Starts a program that prints "PTY path" lines into $1; waits for $3 of them.
start() {
    out=$1 n=$3
    shift 3
    "$@" >"$out" 2>/dev/null &
    last=$!
    echo "$last" >>"$work/pids"
    i=0
    while [ "$(grep -c '^PTY' "$out" || true)" -lt "$n" ]; do
        i=$((i + 1))
        [ $i -lt 100 ] || { echo "recv_costs: $1 did not start" >&2; exit 1; }
        sleep 0.05
    done
}
pty() { grep '^PTY' "$1" | sed -n "${2}p" | cut -d' ' -f2; }
# Ends the relay and prints the bytes it carried both ways.
carried() {
    kill "$1" 2>/dev/null || true
    i=0
    while ! grep -q '^BYTES' "$2" && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    awk '/^BYTES/ { print $2 + $3 }' "$2"
}

# One transfer: "wall user system wire_bytes"; $1 plain|strace, $2 get|put|x|z.
run() {
    mode=$1 what=$2 stats=$work/strace.$2
    if [ "$mode" = plain ]; then wrap="/usr/bin/time -f %e\ %U\ %S -o $work/time"; else wrap="strace -f -c -o $stats"; fi
    case $what in
    get | put)
        start "$work/emu.out" x 1 "$emu" --drive "b=$work/b"
        emupid=$last
        start "$work/relay.out" x 1 "$relay" --rate 960 "$(pty "$work/emu.out" 1)"
        relaypid=$last
        port=$(pty "$work/relay.out" 1)
        if [ "$what" = get ]; then
            rm -f "$work/got.bin"
            eval "$wrap" '"$trellan" --port "$port" --drive B get "B:\\BENCH.BIN" "$work/got.bin"' >/dev/null
            cmp -s "$work/b/BENCH.BIN" "$work/got.bin" || { echo "recv_costs: get gave another file" >&2; exit 1; }
        else
            eval "$wrap" '"$trellan" --port "$port" --drive B put "$work/b/BENCH.BIN" "B:\\PUT.BIN"' >/dev/null
            cmp -s "$work/b/BENCH.BIN" "$work/b/put.bin" || { echo "recv_costs: put gave another file" >&2; exit 1; }
            rm -f "$work/b/put.bin"
        fi
        wire=$(carried "$relaypid" "$work/relay.out")
        kill "$emupid" 2>/dev/null || true
        ;;
    x | z)
        start "$work/relay.out" x 2 "$relay" --rate 960 --pair
        relaypid=$last
        a=$(pty "$work/relay.out" 1) b=$(pty "$work/relay.out" 2)
        rm -f "$work/$what/BENCH.BIN"
        if [ "$what" = x ]; then send="sz --xmodem --1k -q" receive="rz --xmodem -q BENCH.BIN"; else send="sz -q" receive="rz -q"; fi
        (cd "$work/$what" && eval "$wrap" "$receive" <"$b" >"$b" 2>/dev/null) &
        rx=$!
        (cd "$work/b" && $send BENCH.BIN <"$a" >"$a" 2>/dev/null)
        wait $rx
        cmp -s "$work/b/BENCH.BIN" "$work/$what/BENCH.BIN" || { echo "recv_costs: rz got another file" >&2; exit 1; }
        wire=$(carried "$relaypid" "$work/relay.out")
        ;;
    esac
    if [ "$mode" = plain ]; then echo "$(cat "$work/time") $wire"; fi
}

# "total reads_waits_sleeps" from an strace -c table.
calls() {
    awk '$NF == "total" { total = $4 }
         $NF ~ /^(read|poll|ppoll|select|pselect6|clock_nanosleep|nanosleep)$/ { rw += $4 }
         END { printf "%d %d", total, rw }' "$1"
}

printf '%s bytes, pace-relay at 960 B/s (9600 baud)\n' "$bytes"
printf '%-34s %8s %9s %10s %10s %12s\n' transfer wall "of limit" "CPU/wall" syscalls "reads+waits"
line() {
    label=$1 plain=$2 counted=$3
    set -- $plain 0 0 0 0
    awk -v l="$label" -v w="$1" -v u="$2" -v s="$3" -v b="$4" -v c="$counted" 'BEGIN {
        split(c, k, " ")
        printf "%-34s %7.1fs %8.1f%% %9.2f%% %10s %12s\n", l, w, 100 * (b / 960) / w,
               100 * (u + s) / w, (k[1] == "" ? "-" : k[1]), (k[2] == "" ? "-" : k[2]) }'
}
g=$(run plain get); run strace get; line "trellan get (receives)" "$g" "$(calls "$work/strace.get")"
p=$(run plain put); line "trellan put (sends)" "$p" ""
x=$(run plain x); run strace x; line "rz --xmodem, 1K blocks from sz" "$x" "$(calls "$work/strace.x")"
z=$(run plain z); run strace z; line "rz, ZMODEM from sz" "$z" "$(calls "$work/strace.z")"
