# The processes a run leaves behind, for scripts/test.sh; sourced, not run.
# sumlet_become_reaper runs the script again as the reaper of everything it starts (see
# scripts/reaper.cpp): a process that loses its parent, a daemon that forks away among them,
# then comes to the script instead of to init. sumlet_note_processes notes the processes that
# exist; sumlet_check_left_behind then names the ones below the script that were not there at
# the note and still run, and fails when there are any. Processes that others start meanwhile,
# and ended ones that wait to be reaped, do not count.

# sumlet_become_reaper SCRIPT [ARGUMENT]...: runs SCRIPT (a path from the project's folder,
# where the scripts work) again under the reaper, once; the reaper is built here with g++,
# since the script's own build comes later.
sumlet_become_reaper() {
  [[ -n "${SUMLET_REAPER:-}" ]] && return 0
  SUMLET_REAPER="$(mktemp)"
  export SUMLET_REAPER
  g++ -O1 -o "$SUMLET_REAPER" scripts/reaper.cpp
  exec "$SUMLET_REAPER" bash "$@"
}

# "pid ppid start-time state" of every process, read from /proc without starting a process,
# so that the table holds none of the check's own.
sumlet_process_table() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    # "pid (command) state ppid ... start-time": the command may hold spaces and brackets.
    read -r -a fields <<<"${line##*) }"
    echo "${line%% *} ${fields[1]} ${fields[19]} ${fields[0]}"
  done
}

sumlet_note_processes() {
  sumlet_processes_before="$(mktemp)"
  sumlet_process_table >"$sumlet_processes_before"
}

# The process ids of what the script left running, one a line; the subshell this runs in is
# not among them.
sumlet_left_behind() {
  local now
  now="$(mktemp)"
  sumlet_process_table >"$now"
  awk -v self="$$" -v check="$BASHPID" '
    NR == FNR { before[$1 " " $3] = 1; next }
    { parent[$1] = $2; known[$1] = (($1 " " $3) in before); state[$1] = $4 }
    END {
      for (p in parent) {
        if (known[p] || state[p] == "Z" || p == check) continue
        q = parent[p]
        while ((q in parent) && !known[q]) q = parent[q]
        if (q == self) print p
      }
    }' "$sumlet_processes_before" "$now"
  rm -f "$now"
}

# Fails, naming them, when processes the script started still run; a process that is just
# ending gets two seconds.
sumlet_check_left_behind() {
  local left
  for _ in $(seq 20); do
    left="$(sumlet_left_behind)"
    [[ -z "$left" ]] && break
    sleep 0.1
  done
  rm -f "$sumlet_processes_before" "${SUMLET_REAPER:-}"
  [[ -z "$left" ]] && return 0
  echo "$0 left these processes running:" >&2
  ps -o pid,ppid,etime,args -p "$(echo $left | tr ' ' ',')" >&2 || true
  return 1
}
