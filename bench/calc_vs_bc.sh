#!/usr/bin/env bash
# `sumlet calc` side by side with `bc -l`: the time per line on one generated file of typical
# pad lines, and the cold start of one evaluation. Installs bc and hyperfine when missing and
# builds build/app/sumlet. Run on an otherwise idle machine.
#   bash bench/calc_vs_bc.sh [LINES] [RUNS]    (defaults: 1000000 lines, 200 start-up runs)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib.sh

lines="${1:-1000000}"
runs="${2:-200}"

SUMLET_PACKAGES+=(bc hyperfine)
sumlet_install_missing
sumlet_configure_build >/dev/null
cmake --build build -j "$SUMLET_JOBS" --target sumlet >/dev/null
sumlet=build/app/sumlet

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
input="$work/lines.txt"

# Lines both programs read the same way: + - * / and brackets over integers and decimals,
# no divisor of zero, no unary minus. A fixed seed keeps the file the same from run to run.
awk -v n="$lines" 'BEGIN {
  srand(20240601)
  for (k = 0; k < n; ++k) {
    a = int(rand() * 999) + 1; b = int(rand() * 999) + 1; c = int(rand() * 98) + 2
    d = int(rand() * 99) + 1; f = int(rand() * 9) + 1
    kind = k % 8
    if (kind == 0) printf "(%d.%d+%d)*%d-%d/%d\n", a, f, b, c, d, f
    else if (kind == 1) printf "%d*%d\n", a, b
    else if (kind == 2) printf "%d+%d\n", a, b
    else if (kind == 3) printf "(%d-%d)/%d\n", a, b, c
    else if (kind == 4) printf "%d.%d*%d.%d+%d\n", a, f, d, f, b
    else if (kind == 5) printf "(%d+%d)*(%d-%d)\n", a, b, c, d
    else if (kind == 6) printf "%d/%d\n", a, c
    else printf "%d-%d*%d+%d\n", a, b, c, d
  }
}' >"$input"
echo "Input: $lines lines, $(wc -c <"$input") bytes, e.g. $(head -n 3 "$input" | paste -sd ' ')"

# Both must accept every line, or the comparison would time error paths.
rejected=$({ "$sumlet" calc <"$input" || true; } | grep -c '^error:' || true)
if [[ "$rejected" != 0 ]]; then
  echo "sumlet calc rejects $rejected generated lines" >&2
  exit 1
fi
if [[ -n "$(bc -l <"$input" 2>&1 >/dev/null)" ]]; then
  echo "bc rejects some generated lines" >&2
  exit 1
fi

# Best of five wall-clock runs, in nanoseconds: this machine's speed varies from run to run.
best_ns() {
  local best=0 start end i
  for i in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$@" <"$input" >/dev/null
    end=$(date +%s%N)
    if ((best == 0 || end - start < best)); then best=$((end - start)); fi
  done
  echo "$best"
}

sumlet_ns=$(best_ns "$sumlet" calc)
bc_ns=$(best_ns bc -l)
awk -v s="$sumlet_ns" -v b="$bc_ns" -v n="$lines" 'BEGIN {
  printf "Throughput (best of 5):\n"
  printf "  sumlet calc  %8.3f us/line  (%.2f s)\n", s / n / 1000, s / 1e9
  printf "  bc -l        %8.3f us/line  (%.2f s)\n", b / n / 1000, b / 1e9
  printf "  sumlet is %.2fx faster than bc   (target: <= 2 us/line, >= 4x)\n", b / s
}'

# Cold start: one evaluation per process. hyperfine runs each command directly (no shell in
# between), so bc reads the line from a file rather than from echo through a pipe.
printf '1+2\n' >"$work/one.txt"
hyperfine -N --warmup 20 --runs "$runs" --export-csv "$work/start.csv" \
  "$sumlet calc 1+2" "bc -l $work/one.txt" >/dev/null
awk -F, 'NR == 2 { s = $2 } NR == 3 { b = $2 } END {
  printf "Cold start (mean of '"$runs"' runs):\n"
  printf "  sumlet calc 1+2       %6.3f ms\n", s * 1000
  printf "  bc -l (1+2)           %6.3f ms\n", b * 1000
  printf "  sumlet / bc = %.2f   (target: <= 2)\n", s / b
}' "$work/start.csv"
