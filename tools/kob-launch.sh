#!/bin/sh
# kob-launch: starts the shell, and starts it again whenever a program that took its place has ended,
# as the batch file that started it did on DOS. It stops with the shell's own exit code: 111 (end),
# 99 (change), 88 (start-up failure); a shell that ends any other way (a crash) is not restarted either.
#
# A program run in place of the shell leaves the file named by KOB_EXEC_MARK behind; that is how a code
# of the program is told from a code of the shell. The shell makes the mark with O_EXCL and O_NOFOLLOW.
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd) || exit 88
program="$here/kob"

# The desktop and configuration files live in the XDG directories unless the user names others.
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
if [ -z "${KOBDAT:-}" ]; then
    KOBDAT="$data_home/kob"
    mkdir -p "$KOBDAT" || exit 88
    export KOBDAT
fi
if [ -z "${KOBCFG:-}" ]; then
    KOBCFG="$config_home/kob"
    mkdir -p "$KOBCFG" || exit 88
    # First run: the shipped default next to the program becomes the user's own copy.
    if [ ! -f "$KOBCFG/kob.cfg" ] && [ -f "$here/kob.cfg" ]; then
        cp "$here/kob.cfg" "$KOBCFG/kob.cfg"
    fi
    export KOBCFG
fi
# KOBIGD is left alone: without it the shell takes its pictures from its own directory.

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
trap 'exit 130' INT TERM

while :; do
    rm -f "$KOB_EXEC_MARK"
    "$program" "$@"
    code=$?
    # A program ran in the shell's place and has ended, whatever its code: the shell comes back.
    [ -e "$KOB_EXEC_MARK" ] && continue
    case $code in
        111|99|88) exit $code ;;
        *) exit $code ;;
    esac
done
