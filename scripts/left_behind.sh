# The processes a run leaves behind, for scripts/test.sh; sourced, not run.
# sumlet_note_processes notes the processes that exist; sumlet_check_left_behind then names the
# ones that the script started, directly or not, and that still run, and fails when there are
# any. A process counts as the script's when, going up through its parents, the first one that
# existed at the note is the script itself or one of the script's own ancestors (a process
# that lost its parent goes to init or to the nearest reaper above the script). Processes that
# others start meanwhile, and ended ones that wait to be reaped, do not count.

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
      for (p = self; p in parent && !(p in mine); p = parent[p]) mine[p] = 1
      for (p in parent) {
        if (known[p] || state[p] == "Z" || p == check) continue
        q = parent[p]
        while ((q in parent) && !known[q]) q = parent[q]
        if (!(q in parent) || (q in mine)) print p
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
  rm -f "$sumlet_processes_before"
  [[ -z "$left" ]] && return 0
  echo "$0 left these processes running:" >&2
  ps -o pid,ppid,etime,args -p "$(echo $left | tr ' ' ',')" >&2 || true
  return 1
}
