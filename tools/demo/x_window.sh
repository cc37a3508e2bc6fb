# Sourced by tools/screenshot.sh and the tests that drive the program in a real X window.
#
# start_xvfb WORK_DIR [WIDTHxHEIGHT]
#   Starts Xvfb (1024x768 unless given) on a display number nobody uses, exports DISPLAY and
#   sets xvfb_pid; returns 1, with the server's log on stderr, when it does not start.
# wait_for_window PID LOG_FILE
#   Waits until the process PID shows a window and sets frame_x and frame_y to its corner;
#   returns 1, with LOG_FILE on stderr, when no window shows within ten seconds.
# stop_program
#   Ends the program started last (app_pid) and clears app_pid.
start_xvfb() {
    local work=$1 size=${2:-1024x768}
    # Xvfb writes the display number out once it accepts connections.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }
    export DISPLAY=:$(tr -d '[:space:]' <"$work/display")
}

wait_for_window() {
    local pid=$1 log=$2 window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "the program showed no window" >&2; cat "$log" >&2; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
    frame_x=$X
    frame_y=$Y
}

stop_program() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
}
