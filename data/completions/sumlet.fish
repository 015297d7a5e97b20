# fish completion for sumlet

set -l subcommands calc eval root integrate optimum vars help serial
set -l engine calc eval root integrate optimum vars help

# Expressions and operands are no files.
complete -c sumlet -f

complete -c sumlet -n "not __fish_seen_subcommand_from $subcommands" -a calc -d 'Calculate as the pad does'
complete -c sumlet -n "not __fish_seen_subcommand_from $subcommands" -a eval -d 'Evaluate on the engine'
complete -c sumlet -n "not __fish_seen_subcommand_from $subcommands" -a root -d 'Root by bisection'
complete -c sumlet -n "not __fish_seen_subcommand_from $subcommands" -a integrate -d 'Integral by Simpson\'s rule'
complete -c sumlet -n "not __fish_seen_subcommand_from $subcommands" -a optimum -d 'Maximum or minimum'
complete -c sumlet -n "not __fish_seen_subcommand_from $subcommands" -a vars -d 'Variable names in an expression'
complete -c sumlet -n "not __fish_seen_subcommand_from $subcommands" -a help -d "The engine's help"
complete -c sumlet -n "not __fish_seen_subcommand_from $subcommands" -a serial -d 'Serial link to a controller'

complete -c sumlet -n __fish_use_subcommand -l toggle -d 'Show or hide the running window'
complete -c sumlet -n __fish_use_subcommand -l version -d 'Print the version'
complete -c sumlet -n __fish_use_subcommand -l lang -x -a 'ja en' -d 'Start the window in this language'
complete -c sumlet -n "__fish_use_subcommand; or __fish_seen_subcommand_from $subcommands" -s h -l help -d 'Print the usage'

complete -c sumlet -n "__fish_seen_subcommand_from $engine" -l lang -x -a 'ja en' -d 'Language of the messages'

complete -c sumlet -n '__fish_seen_subcommand_from calc' -l hex -d 'Add the hexadecimal part'
complete -c sumlet -n '__fish_seen_subcommand_from calc' -l bin -d 'Add the binary part'
complete -c sumlet -n '__fish_seen_subcommand_from calc' -l no-dec -d 'Leave out the decimal part'
complete -c sumlet -n '__fish_seen_subcommand_from calc' -l sepa -d 'Group thousands'
complete -c sumlet -n '__fish_seen_subcommand_from calc' -l set -x -d 'NAME=TEXT of a panel field'
complete -c sumlet -n '__fish_seen_subcommand_from calc' -l loop -x -d 'MIN:MAX of the loop'
complete -c sumlet -n '__fish_seen_subcommand_from calc' -l value -d 'Print the shortest value'

complete -c sumlet -n '__fish_seen_subcommand_from eval' -l names -x -d 'N1,...,N8 for the variables'
complete -c sumlet -n '__fish_seen_subcommand_from eval' -l set -x -d 'NAME=VALUE of a variable'

# Serial lines; a glob in `set` gives nothing, not an error, where none exists.
complete -c sumlet -n '__fish_seen_subcommand_from serial' -l device -x -a '(set -l lines /dev/tty*; printf "%s\n" $lines)' -d 'Serial device'
complete -c sumlet -n '__fish_seen_subcommand_from serial' -l protocol -x -a 'sysway fins' -d 'Protocol of the link'
complete -c sumlet -n '__fish_seen_subcommand_from serial' -l baud -x -d 'Line rate'
complete -c sumlet -n '__fish_seen_subcommand_from serial' -l sync -d 'Synchronise a FINS link first'
complete -c sumlet -n '__fish_seen_subcommand_from serial' -l wait -d 'Wait for the answer to each frame'
complete -c sumlet -n '__fish_seen_subcommand_from serial' -l send -x -d 'HEX, @FILE or - (standard input)'
complete -c sumlet -n '__fish_seen_subcommand_from serial' -l timeout -x -d 'End after SECONDS'
