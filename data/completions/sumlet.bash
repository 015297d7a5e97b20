# bash completion for sumlet                                    -*- shell-script -*-

_sumlet() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command=${COMP_WORDS[1]-} words= i
  COMPREPLY=()

  case $prev in
    --lang) words='ja en' ;;
    --protocol) words='sysway fins' ;;
    --device)
      # Serial lines; another path is typed out in full.
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$(compgen -G '/dev/tty*')" -- "$cur"))
      return 0
      ;;
    --send)
      if [[ $cur == @* ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -P @ -- "${cur#@}"))
      fi
      return 0
      ;;
    --set | --loop | --names | --baud | --timeout) return 0 ;;
  esac

  if [[ -z $words ]]; then
    if ((COMP_CWORD == 1)); then
      if [[ $cur == -* ]]; then
        words='--lang --toggle --version --help'
      else
        words='calc eval root integrate optimum vars help serial'
      fi
    else
      # After "--" every word is an expression or an operand.
      for ((i = 2; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && return 0
      done
      [[ $cur == -* ]] || return 0
      case $command in
        calc) words='--lang --hex --bin --no-dec --sepa --set --loop --value --help' ;;
        eval) words='--lang --names --set --help' ;;
        root | integrate | optimum | vars | help) words='--lang --help' ;;
        serial) words='--device --protocol --baud --sync --wait --send --timeout --help' ;;
        *) return 0 ;;
      esac
    fi
  fi
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -F _sumlet sumlet
