#!/usr/bin/env bash
# Times tallo beside what a sysop would otherwise use, on generated boards:
# a year and a decade of a busy board's caller log against the awk | sort |
# uniq -c | sort -rn | head pipeline and against wc -l (reading the log once),
# the decade again on a board that keeps a night record (the log hashed as
# it is counted), and a file base of a million counted files against sort(1) of the same
# records as text lines; and a log of 160,000 names crafted to collide in a
# name index of known hash against an ordinary log of as many names. Given
# the build of an earlier commit too, it times that build's tallo beside
# this one on the decade and the million files. The commands run in turn,
# A B C A B C ..., and the medians, the ratios (with their goals, where
# there is one) and tallo's peak memory are printed as a table.
#
# Usage: bench/run.sh BUILD_DIR [ROUNDS] [WORK_DIR] [EARLIER_BUILD_DIR]
set -euo pipefail
usage="usage: bench/run.sh BUILD_DIR [ROUNDS] [WORK_DIR] [EARLIER_BUILD_DIR]"
build=$(realpath "${1:?$usage}")
rounds=${2:-5}
work=${3:-${TMPDIR:-/tmp}/tallo-bench}
earlier=${4:+$(realpath "$4")/tallo}
tallo=$build/tallo
[[ -z "$earlier" || -x "$earlier" ]] || { echo "bench/run.sh: no program $earlier" >&2; exit 2; }
generate=$build/bench/tallo_generate_board
export LC_ALL=C
mkdir -p "$work"
cd "$work"

# Inputs, made once and kept for later runs.
[[ -s year.log ]] || "$generate" log 730000 1 year.log
[[ -s decade.log ]] || "$generate" log 7300000 1 decade.log
[[ -s million.dat ]] || "$generate" counts 1000000 1 million.dat million.txt
[[ -s names.log ]] || "$generate" names 160000 1 names.log
[[ -s crafted.log ]] || "$generate" crafted 160000 1 crafted.log
printf '\1\0tallo.$$$   01-01-1990\0\0' > header.dat
# A night record of this build's, as a board counted at night keeps: of
# another log than the one linked in, so that the decade is counted, and
# its hash taken, from its start.
rm -rf template && mkdir template && : >template/callers.log && cp header.dat template/tallo.dat
(cd template && "$tallo" --set-aside >/dev/null 2>&1)
cp template/tallo.dat record.dat && cp template/tallo.ngt record.ngt

# Runs one command in the board directory $2; appends "seconds kilobytes" to $1.
measure() {
  local out=$1 dir=$2
  shift 2
  local start end
  start=$(date +%s%N)
  (cd "$dir" && /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>&1)
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat "$work/mem")" >>"$out"
}

# A board for tallo: the log linked in, a fresh count file each time.
prepare_board() {
  local dir=$1 log=$2 counts=$3
  rm -rf "$dir" && mkdir "$dir"
  ln -s "$work/$log" "$dir/callers.log"
  cp "$work/$counts" "$dir/tallo.dat"
}

pipeline() {
  awk 'substr($0,6,6)=="File [" { s=substr($0,12,17); i=index(s,"] do"); if (i) print toupper(substr(s,1,i-1)) }' "$1" |
    sort | uniq -c | sort -rn | head -30
}
export -f pipeline

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$2" '{ print $c }' "$1" | median; }

run_log_scenario() {
  local name=$1 log=$2
  rm -f "$name".{tallo,earlier,pipeline,wc}
  for ((i = 0; i < rounds; i++)); do
    prepare_board board "$log" header.dat
    measure "$name.tallo" board "$tallo"
    if [[ -n "$earlier" ]]; then
      prepare_board board "$log" header.dat
      measure "$name.earlier" board "$earlier"
    fi
    measure "$name.pipeline" . bash -c "pipeline $log"
    measure "$name.wc" . wc -l "$log"
  done
}

run_log_scenario year year.log
run_log_scenario decade decade.log
rm -f night.{tallo,earlier,wc}
for ((i = 0; i < rounds; i++)); do
  prepare_board board decade.log record.dat
  cp record.ngt board/tallo.ngt
  measure night.tallo board "$tallo"
  if [[ -n "$earlier" ]]; then
    prepare_board board decade.log record.dat
    cp record.ngt board/tallo.ngt
    measure night.earlier board "$earlier"
  fi
  measure night.wc . wc -l decade.log
done
rm -f million.{tallo,earlier,sort}
empty=$(mktemp) && : >"$empty"
for ((i = 0; i < rounds; i++)); do
  prepare_board board year.log million.dat
  ln -sf "$empty" board/callers.log
  measure million.tallo board "$tallo"
  if [[ -n "$earlier" ]]; then
    prepare_board board year.log million.dat
    ln -sf "$empty" board/callers.log
    measure million.earlier board "$earlier"
  fi
  measure million.sort . sort -k1,1nr -k2 million.txt
done
rm -f "$empty"
rm -f names.tallo crafted.tallo
for ((i = 0; i < rounds; i++)); do
  prepare_board board names.log header.dat
  measure names.tallo board "$tallo"
  prepare_board board crafted.log header.dat
  measure crafted.tallo board "$tallo"
done

seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# The ratio, and whether it meets its goal: "1.04 (goal 1.10: met)".
against() {
  awk -v a="$1" -v b="$2" -v goal="$3" \
    'BEGIN { r = sprintf("%.2f", a / b) + 0; printf "%.2f (goal %.2f: %s)", r, goal, r <= goal ? "met" : "missed" }'
}
mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

yt=$(column year.tallo 1) yp=$(column year.pipeline 1) yw=$(column year.wc 1) ym=$(column year.tallo 2)
dt=$(column decade.tallo 1) dp=$(column decade.pipeline 1) dw=$(column decade.wc 1) dm=$(column decade.tallo 2)
nt2=$(column night.tallo 1) nw=$(column night.wc 1)
mt=$(column million.tallo 1) ms=$(column million.sort 1) mm=$(column million.tallo 2)
ct=$(column crafted.tallo 1) nt=$(column names.tallo 1) cm=$(column crafted.tallo 2)

echo "Medians of $rounds rounds on $(nproc) CPUs, $(uname -sr)"
echo
echo "| scenario | tallo | other | tallo / other | tallo peak memory |"
echo "|---|---|---|---|---|"
echo "| year log (730,000 records), vs pipeline | $(seconds "$yt") s | $(seconds "$yp") s | $(ratio "$yt" "$yp") | $(mib "$ym") MiB |"
echo "| year log, vs wc -l | $(seconds "$yt") s | $(seconds "$yw") s | $(ratio "$yt" "$yw") | |"
echo "| decade log (7,300,000 records), vs pipeline | $(seconds "$dt") s | $(seconds "$dp") s | $(ratio "$dt" "$dp") | $(mib "$dm") MiB |"
echo "| decade log, vs wc -l | $(seconds "$dt") s | $(seconds "$dw") s | $(against "$dt" "$dw" 1.10) | |"
echo "| growth, decade / year | | | $(ratio "$dt" "$yt") | |"
echo "| decade log with a night record (hashed as counted), vs wc -l | $(seconds "$nt2") s | $(seconds "$nw") s | $(against "$nt2" "$nw" 1.10) | $(mib "$(column night.tallo 2)") MiB |"
echo "| 1,000,000 counted files, vs sort -k1,1nr -k2 | $(seconds "$mt") s | $(seconds "$ms") s | $(against "$mt" "$ms" 1.00) | $(mib "$mm") MiB |"
echo "| crafted-collision log (160,000 names), vs an ordinary log of as many | $(seconds "$ct") s | $(seconds "$nt") s | $(ratio "$ct" "$nt") | $(mib "$cm") MiB |"
if [[ -n "$earlier" ]]; then
  de=$(column decade.earlier 1) me=$(column million.earlier 1)
  echo "| decade log, vs the earlier build | $(seconds "$dt") s | $(seconds "$de") s | $(against "$dt" "$de" 1.00) | $(mib "$(column decade.earlier 2)") MiB earlier |"
  ne=$(column night.earlier 1)
  echo "| decade log with a night record, vs the earlier build | $(seconds "$nt2") s | $(seconds "$ne") s | $(against "$nt2" "$ne" 1.00) | $(mib "$(column night.earlier 2)") MiB earlier |"
  echo "| 1,000,000 counted files, vs the earlier build | $(seconds "$mt") s | $(seconds "$me") s | $(against "$mt" "$me" 1.00) | $(mib "$(column million.earlier 2)") MiB earlier |"
fi
