#!/bin/sh
# kob-launch: starts the shell, and starts it again whenever a program that took its place has ended,
# as the batch file that started it did on DOS. It stops when the shell itself exits. An ending the user
# chose (111 "Y:end", 99 "Q:change") is a success, status 0, unless KOB_SHELL_CODES is set, which passes
# the shell's own code on for a script that tells the two apart; a failure (88, a crash) keeps its status.
#
# A program run in place of the shell leaves the file named by KOB_EXEC_MARK behind; that is how a code
# of the program is told from a code of the shell. The shell makes the mark with O_EXCL and O_NOFOLLOW.
#
# The build fills in where the program and its shipped kob.cfg are: beside this script in a build tree,
# the installed program and data directories in an installed copy.
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd) || exit 88
program="@KOB_LAUNCH_PROGRAM@"
shipped_cfg="@KOB_LAUNCH_CONFIG@"

# The configuration file lives in the XDG configuration directory unless the user names another. Where
# kob.dat lives (the XDG state directory) the shell chooses itself, with KOBDAT as set by the user.
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
if [ -z "${KOBCFG:-}" ]; then
    KOBCFG="$config_home/kob"
    mkdir -p "$KOBCFG" || exit 88
    # First run: the shipped default becomes the user's own copy, to edit.
    if [ ! -f "$KOBCFG/kob.cfg" ] && [ -f "$shipped_cfg" ]; then
        cp "$shipped_cfg" "$KOBCFG/kob.cfg" && chmod u+w "$KOBCFG/kob.cfg"
    fi
    export KOBCFG
fi
# KOBIGD is left alone: without it the shell takes its pictures from its own or its data directory.

# The mark lives in a directory of its own that only this user can write (made with mode 0700), so no
# other local user can plant the mark or put a link to somewhere else in its place. It is made in
# XDG_RUNTIME_DIR when that is the user's own directory and nobody else can write there, else in TMPDIR.
parent=${TMPDIR:-/tmp}
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ ! -L "$XDG_RUNTIME_DIR" ] &&
   [ -O "$XDG_RUNTIME_DIR" ] && [ -z "$(find "$XDG_RUNTIME_DIR" -maxdepth 0 -perm /022)" ]; then
    parent=$XDG_RUNTIME_DIR
fi
mark_dir=$(mktemp -d "$parent/kob.XXXXXX") || exit 88
KOB_EXEC_MARK="$mark_dir/exec-mark"
export KOB_EXEC_MARK
trap 'rm -f "$KOB_EXEC_MARK"; rmdir "$mark_dir"' EXIT

# A signal sent to the launcher goes on to the program at once, and the launcher ends with the program's
# own status (143 after SIGTERM). The program runs in the background so that these traps run while the
# launcher waits. A shell starts a background program with SIGINT and SIGQUIT ignored and its input from
# /dev/null: the program gets the launcher's input, and those two signals as the launcher got them.
child=
got=
pass() {
    [ -n "$child" ] || exit "$2"
    got=1
    kill -s "$1" "$child" 2>/dev/null
}
trap 'pass TERM 143' TERM
trap 'pass HUP 129' HUP
trap 'pass INT 130' INT
trap 'pass QUIT 131' QUIT
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$$/status" 2>/dev/null)
defaults=
[ $((0x${ignored:-0} & 2)) = 0 ] && defaults=INT           # bit 1: SIGINT
[ $((0x${ignored:-0} & 4)) = 0 ] && defaults=${defaults:+$defaults,}QUIT  # bit 2: SIGQUIT
{ command exec 9<&0; } 2>/dev/null || exec 9</dev/null
start() {
    if [ -n "$defaults" ]; then
        env --default-signal="$defaults" "$program" "$@" <&9 9<&- &
    else
        "$program" "$@" <&9 9<&- &
    fi
    child=$!
}

while :; do
    rm -f "$KOB_EXEC_MARK"
    start "$@"
    code=
    while :; do
        got=
        wait "$child"
        status=$?
        # A wait after the one that collected the program finds nothing.
        [ -n "$code" ] && [ "$status" = 127 ] && break
        code=$status
        # A signal passed on cuts the wait short: wait again for the program's own status.
        [ -n "$got" ] || break
    done
    child=
    # A program ran in the shell's place and has ended, whatever its code: the shell comes back.
    [ -e "$KOB_EXEC_MARK" ] && continue
    case $code in
        111|99) [ -n "${KOB_SHELL_CODES:-}" ] && exit $code
                exit 0 ;;
        88) exit 88 ;;  # the shell has said why
        *) [ "$code" -gt 128 ] && echo "kob: the shell was ended by signal $((code - 128))" >&2
           exit $code ;;
    esac
done
