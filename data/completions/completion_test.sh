#!/bin/bash
# Completes sumlet's command lines in a real shell and compares the words offered with what
# `sumlet --help` documents, so that a new subcommand, option or value cannot be forgotten.
# Usage: completion_test.sh bash|zsh|fish SUMLET COMPLETIONS_FOLDER DATADIR
set -u
shell=$1 sumlet=$2 folder=$3 datadir=$4
declare -A package=([bash]=bash-completion [zsh]=zsh [fish]=fish)
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The words the shell offers for a command line whose last word is being typed, sorted.
case $shell in
  bash)
    # Loaded the way bash-completion loads it: by the command's name, from the place the
    # package installs it to.
    loader=/usr/share/bash-completion/bash_completion
    [[ -r $loader ]] || { echo "SKIP: needs ${package[bash]}"; exit 77; }
    root=$(mktemp -d) && trap 'rm -rf "$root"' EXIT
    mkdir -p "$root/$datadir/bash-completion/completions"
    cp "$folder/sumlet.bash" "$root/$datadir/bash-completion/completions/sumlet"
    offered() {
      XDG_DATA_DIRS="$root/$datadir" BASH_COMPLETION_USER_DIR="$root/none" \
        bash --norc --noprofile -c '
          source "$1" && __load_completion sumlet || exit 1
          registered=$(complete -p sumlet) || exit 1
          function=${registered#*-F } function=${function%% *}
          line=$2
          read -ra COMP_WORDS <<<"$line"
          [[ $line == *" " ]] && COMP_WORDS+=("")
          COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
          "$function" sumlet "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
          printf "%s\n" "${COMPREPLY[@]}"' _ "$loader" "$1" | sed '/^$/d' | sort
    }
    ;;
  fish)
    command -v fish >/dev/null || { echo "SKIP: needs ${package[fish]}"; exit 77; }
    offered() {
      fish --no-config -c 'source $argv[1]; and complete -C $argv[2]' "$folder/sumlet.fish" "$1" |
        cut -f1 | sort
    }
    ;;
  zsh)
    command -v zsh >/dev/null || { echo "SKIP: needs ${package[zsh]}"; exit 77; }
    zsh -n "$folder/_sumlet" || fail "_sumlet is no valid zsh"
    # The completion function itself, outside the line editor: compadd, which would hand
    # the words to the editor, prints those that match the word being typed.
    offered() {
      zsh -f -c '
        compadd() { while [[ $1 != -- ]]; do shift; done; shift
                    local w; for w in "$@"; do [[ $w == ${PREFIX}* ]] && print -r -- $w; done }
        fpath=($1 $fpath); autoload -Uz _sumlet
        words=(${(z)2}); [[ $2 == *" " ]] && words+=("")
        CURRENT=${#words} PREFIX=$words[CURRENT]
        _sumlet' _ "$folder" "$1" | sort
    }
    ;;
  *)
    echo "unknown shell $shell" >&2
    exit 2
    ;;
esac

help=$("$sumlet" --help) || { echo "FAIL: sumlet --help"; exit 1; }
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u; }
# A command's synopsis: its "  sumlet NAME" line and the deeper lines that go on with it.
synopsis() {
  awk -v name="$1" '/^  sumlet / { on = $2 == name; if (on) print; next }
                    on && /^       +\[/ { print; next } { on = 0 }' <<<"$help"
}
long_options() { grep -oE '(^|[][ |])--[a-z][a-z-]*' | sed 's/^[][ |]//' | sort -u; }
# The values of a valued option as the usage writes them ("--lang ja|en").
values() { grep -oE -- "$1 [a-z]+(\|[a-z]+)+" <<<"$help" | head -1 | cut -d' ' -f2 | tr '|' '\n' | sort; }

subcommands=$(awk '/^  sumlet [a-z]/ { print $2 }' <<<"$help" | sort -u)
top_options=$(awk '/^  sumlet -/ { print $2 }' <<<"$help" | long_options)
[[ $(wc -w <<<"$subcommands") -ge 8 && -n $top_options ]] || fail "no commands in sumlet --help"

devices=$(compgen -G '/dev/tty*' | sort)
# Each row: a command line being typed | the words it must offer.
rows=(
  "sumlet |$subcommands"
  "sumlet ca|calc"
  "sumlet serial --prot|--protocol"
  "sumlet --|$top_options"
  "sumlet --lang |$(values --lang)"
  "sumlet calc --lang |$(values --lang)"
  "sumlet serial --protocol |$(values --protocol)"
  "sumlet serial --device /dev/tty|$devices"
  "sumlet calc -- --|"
  "sumlet eval 1 --set |"
)
# Every subcommand offers the options of its synopsis and --help, which all of them take.
for command in $subcommands; do
  rows+=("sumlet $command --|$( (synopsis "$command" | long_options; echo --help) | sort -u)")
done

for row in "${rows[@]}"; do
  line=${row%%|*}
  expected=$(sorted <<<"${row#*|}")
  actual=$(offered "$line")
  if [[ $actual != "$expected" ]]; then
    fail "'$line<TAB>' in $shell offers [$(echo $actual)], not [$(echo $expected)]"
  fi
done
echo "$shell: ${#rows[@]} command lines checked, $failures failed"
((failures == 0))
