#!/usr/bin/env bash
# The real program's windows as the X server sees them, opened as an operator opens them,
# on a bare server and under a window manager, at the default text size, at 1.5 times the
# text and on a screen scaled twice:
# - the main window's client area is the menu bar and the form, whatever frames it, and each
#   dialog and message box keeps its size under a window manager;
# - at 1.5 times the text the form, About and Select Instrument grow at least 1.3 times;
# - a scaled screen scales every window once: twice its size in device pixels, within 2 %.
#
# usage: desktop_windows_test.sh PROGRAM DESKTOP LIBDIR EXAMPLES
#   PROGRAM  mtq2718sfp;  DESKTOP  scripts/desktop;  LIBDIR  where libvisa.so and the
#   driver are;  EXAMPLES  the simulated VISA's resource files.
set -uo pipefail

# ---- one desktop: the windows' client sizes, one "name WxH" line each
if [ "${1:-}" = --session ]; then
    prog="$2" libdir="$3" examples="$4" wm="$5"
    pid=""
    trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null' EXIT
    wait_window() { # title pattern -> window id
        local w=""
        for _ in $(seq 1 300); do
            w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
            [ -n "$w" ] && break
            sleep 0.1
        done
        [ -n "$w" ] || { echo "missing window $1" >&2; return 1; }
        echo "$w"
    }
    size() { # window id -> WxH once the size holds still (a window manager frames late)
        local last="" now=""
        for _ in $(seq 1 30); do
            sleep 0.3
            now="$(xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
            [ "$now" = "$last" ] && break
            last="$now"
        done
        echo "$now"
    }
    focus() {
        if [ "$wm" = 1 ]; then
            xdotool windowactivate --sync "$1" >/dev/null 2>&1
        else # without a window manager the keyboard follows the pointer
            xdotool mousemove --window "$1" 5 5
        fi
        sleep 0.2
    }
    SFP_VISA_LIBRARY=/nonexistent "$prog" 2>/dev/null &
    pid=$!
    box="$(wait_window '^MT Q2718 Soft Front Panel$')" || exit 1
    echo "box $(size "$box")"
    focus "$box"
    xdotool key Return
    main="$(wait_window '^MT Q2718 2 Channel Digitizer$')" || exit 1
    echo "main $(size "$main")"
    # Help > About... from the keyboard; on a busy machine a key may come before the menu
    # is open, so the operator tries again.
    about=""
    for _ in 1 2 3; do
        focus "$main"
        xdotool key alt+h
        sleep 0.5
        xdotool key a
        for _ in $(seq 1 50); do
            about="$(xdotool search --onlyvisible --name '^About mtq2718 Soft front panel$' \
                2>/dev/null | head -n 1)"
            [ -n "$about" ] && break 2
            sleep 0.1
        done
        xdotool key Escape
    done
    [ -n "$about" ] || { echo "Help > About... did not open the About box" >&2; exit 1; }
    echo "about $(size "$about")"
    kill "$pid"
    wait "$pid" 2>/dev/null
    SIMVISA_CONFIG="$examples/two_vxi.yaml" LD_LIBRARY_PATH="$libdir" "$prog" 2>/dev/null &
    pid=$!
    choice="$(wait_window '^Select Instrument$')" || exit 1
    echo "select $(size "$choice")"
    exit 0
fi

prog="$1" desktop="$2" libdir="$3" examples="$4"
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

declare -A size
run() { # label, desktop options, environment...
    local label="$1" opts="$2" out
    shift 2
    out="$(env "$@" "$desktop" $opts "$self" --session "$prog" "$libdir" "$examples" \
        "$([ "$opts" = --no-wm ] && echo 0 || echo 1)")" || fail "$label: a window did not come up"
    while read -r name wh; do
        [ -n "$name" ] && size[$label.$name]="$wh"
    done <<<"$out"
    printf '%-22s' "$label"
    for name in main about select box; do printf ' %-6s %-10s' "$name" "${size[$label.$name]:-?}"; done
    echo
}
run "bare server" --no-wm
run "window manager" ""
run "text 1.5x" "" GDK_DPI_SCALE=1.5
run "screen scale 2" "" GDK_SCALE=2

w() { echo "${1%x*}"; }
h() { echo "${1#*x}"; }
for name in main about select box; do
    bare="${size[bare server.$name]:-}" wm="${size[window manager.$name]:-}"
    [ "$bare" = "$wm" ] || fail "$name is $wm under a window manager, $bare on a bare server"
done
[ "$(w "${size[bare server.main]:-0x0}")" = 542 ] || fail "the main window is not the form's 542 pixels wide"
for name in main about select; do
    one="${size[window manager.$name]:-0x0}" big="${size[text 1.5x.$name]:-0x0}"
    if [ $(($(w "$big") * 10)) -lt $(($(w "$one") * 13)) ] ||
        [ $(($(h "$big") * 10)) -lt $(($(h "$one") * 13)) ]; then
        fail "$name is $big at 1.5 times the text, not 1.3 times $one"
    fi
done
for name in main about select box; do
    one="${size[window manager.$name]:-0x0}" two="${size[screen scale 2.$name]:-0x0}"
    for d in w h; do
        a=$($d "$one") b=$($d "$two")
        if [ $((b * 100)) -lt $((a * 196)) ] || [ $((b * 100)) -gt $((a * 204)) ]; then
            fail "$name is $two on a screen scaled twice, not twice $one"
            break
        fi
    done
done
[ "$failures" = 0 ] && echo "all windows as designed"
exit $((failures > 0))
