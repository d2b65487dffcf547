# bash completion for vorquill and vorquill-library                -*- shell-script -*-
# Installed under both names: bash-completion loads it for either command.

# The MIDI device names: the fixed ones, then the devices that
# `vorquill --list-midi` finds, in the forms it names them (the first word
# of each indented line, and the second where it is an hw: name too: the
# card by its id). $1 is the command being completed; its own folder's
# vorquill comes first. With $2 "one-way", for --midi-in and --midi-out,
# only the devices: not the simulated K1s nor the ports.
_vorquill_midi_devices()
{
    local vorquill=vorquill
    if [[ $1 == */* && -x ${1%/*}/vorquill ]]; then
        vorquill=${1%/*}/vorquill
    fi
    local found
    found=$(command "$vorquill" --list-midi 2>/dev/null |
        awk '/^  / { if ($1 ~ /^(hw:|\/)/) print $1; if ($2 ~ /^hw:/) print $2 }')
    [[ ${2-} == one-way ]] || printf '%s\n' sim sim:protect sim:nocard sim:silent ports
    printf '%s\n' $found
}

# IA1 to ID8, iA1 to iD8, EA1 to ED8, eA1 to eD8.
_vorquill_locations()
{
    local group bank
    for group in I i E e; do
        for bank in A B C D; do
            printf '%s\n' "$group$bank"{1..8}
        done
    done
}

# What show and diff take besides files: k1: and a K1 location, a single
# (IA1 to eD8) or a multi (MA1 to MD8, the card's EMA1 to EMD8).
_vorquill_k1_codes()
{
    local bank
    _vorquill_locations | sed 's/^/k1:/'
    for bank in A B C D; do
        printf '%s\n' "k1:M$bank"{1..8} "k1:EM$bank"{1..8}
    done
}

# The parameters set takes, as show's JSON names them, each with its "=".
_vorquill_parameters()
{
    local common="volume poly_mode sources am_s1_s2 am_s3_s4 bend_range pressure_pitch_depth ks_curve
        vibrato_shape vibrato_speed vibrato_depth pressure_vibrato wheel_assign auto_bend_depth auto_bend_time
        velocity_auto_bend ks_auto_bend_time"
    local source="muted wave key_track coarse fixed_key fine vibrato_auto_bend pressure_pitch velocity_curve level
        delay attack decay sustain release velocity_level pressure_level ks_level velocity_time ks_time ks_pitch"
    local name s
    for name in $common; do printf '%s=\n' "$name"; done
    for s in 1 2 3 4; do
        for name in $source; do printf 's%s.%s=\n' "$s" "$name"; done
    done
}

# Completes the value of an option by what it takes ($3, as the program's
# --help names it: DIR, CODE, a|b|c, ...); returns 1 for an option that
# takes none.
_vorquill_option_value()
{
    local command=$1 option=$2 value=$3
    case $value in
        DEVICE | IN | OUT)
            if [[ $cur == [/.~]* ]]; then
                _filedir
            else
                local kind=""
                [[ $value == DEVICE ]] || kind=one-way
                COMPREPLY=($(compgen -W "$(_vorquill_midi_devices "$command" $kind)" -- "$cur"))
                __ltrim_colon_completions "$cur"
            fi
            ;;
        CODE)
            COMPREPLY=($(compgen -W "$(_vorquill_locations)" -- "$cur"))
            ;;
        C)
            COMPREPLY=($(compgen -W "{1..16}" -- "$cur"))
            ;;
        DIR)
            _filedir -d
            ;;
        FILE)
            _filedir '@(syx|SYX)'
            ;;
        *"|"*)
            COMPREPLY=($(compgen -W "${value//|/ }" -- "$cur"))
            ;;
        "")
            return 1
            ;;
    esac
    return 0
}

# What vorquill takes after an option.
_vorquill_value_of()
{
    case $1 in
        --midi) echo DEVICE ;;
        --midi-in) echo IN ;;
        --midi-out) echo OUT ;;
        --library) echo DIR ;;
    esac
}

_vorquill()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    local value
    value=$(_vorquill_value_of "$prev")
    if [[ -n $value ]]; then
        _vorquill_option_value "$1" "$prev" "$value"
        return
    fi
    $split && return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--library --midi --midi-in --midi-out --list-midi --help --version" -- "$cur"))
    fi
} &&
    complete -F _vorquill vorquill

# vorquill-library tells its commands and each command's options, as git
# tells git's completion: `--list-commands`, and `COMMAND --list-options`
# with a line for each option, "--name VALUE" or "--name".
_vorquill_library()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    local program=$1 subcommand="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            subcommand=${words[i]}
            break
        fi
    done
    if [[ -z $subcommand ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version --list-midi" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(command "$program" --list-commands 2>/dev/null) help" -- "$cur"))
        fi
        return
    fi
    if [[ $subcommand == help ]]; then
        ((cword == i + 1)) && COMPREPLY=($(compgen -W "$(command "$program" --list-commands 2>/dev/null)" -- "$cur"))
        return
    fi
    local listing
    listing=$(command "$program" "$subcommand" --list-options 2>/dev/null) || return

    # After "--" every word is an operand.
    local operands_only=false
    for ((i++; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && operands_only=true
    done
    if ! $operands_only; then
        local name value options=""
        while read -r name value; do
            [[ $name == --* ]] && options+=" $name"
            if [[ $name == "$prev" ]]; then
                _vorquill_option_value "$program" "$prev" "$value" && return
            fi
        done <<<"$listing"
        $split && return
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$options" -- "$cur"))
            return
        fi
    fi

    case $subcommand in
        build) _filedir '@(syx|SYX|mid|MID|midi|MIDI)' ;;
        restore) _filedir '@(syx|SYX)' ;;
        check | list) _filedir -d ;;
        set)
            # After the patch number, PARAM= for each assignment.
            local before=0
            for ((i = 1; i < cword; i++)); do
                [[ ${words[i]} == -* || ${words[i - 1]} == --library ]] || ((before++))
            done
            if ((before >= 2)) && [[ $cur != *=* ]]; then
                COMPREPLY=($(compgen -W "$(_vorquill_parameters)" -- "$cur"))
                compopt -o nospace 2>/dev/null
            fi
            ;;
        show | diff | audition)
            # A SysEx or MIDI file, or k1:CODE; patch numbers need no help.
            if [[ $cur == k1:* ]]; then
                COMPREPLY=($(compgen -W "$(_vorquill_k1_codes)" -- "$cur"))
                __ltrim_colon_completions "$cur"
            else
                _filedir '@(syx|SYX|mid|MID|midi|MIDI)'
                if [[ -n $cur && k1: == "$cur"* ]]; then
                    COMPREPLY+=(k1:)
                    compopt -o nospace 2>/dev/null
                fi
            fi
            ;;
    esac
} &&
    complete -F _vorquill_library vorquill-library

# ex: filetype=sh
