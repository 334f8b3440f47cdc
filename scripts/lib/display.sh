# Sourced by scripts/run and scripts/test: starts a virtual X display with a
# window manager and exports DISPLAY; stop_virtual_display stops both (an
# EXIT trap that calls it is set, which a script may replace by its own).
# Xvfb picks a display number no other server holds, so runs side by side
# (and other users' servers) never meet. Returns non-zero, saying why, when
# either cannot start.
start_virtual_display() {
    local numbers
    numbers=$(mktemp)
    # -displayfd: Xvfb writes the number it took once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numbers" >/dev/null 2>&1 &
    local xvfb_pid=$!
    virtual_display_pids=$xvfb_pid
    local number=
    for _ in $(seq 300); do
        number=$(head -n 1 "$numbers")
        [[ -n "$number" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$numbers"
    if [[ -z "$number" ]]; then
        echo "Xvfb did not start" >&2
        stop_virtual_display
        return 1
    fi
    export DISPLAY=":$number"
    openbox >/dev/null 2>&1 &
    local wm_pid=$!
    virtual_display_pids="$wm_pid $xvfb_pid"
    trap stop_virtual_display EXIT
    # Windows mapped before the window manager is up can be lost; wait for it.
    for _ in $(seq 600); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        if ! kill -0 "$wm_pid" 2>/dev/null; then
            echo "openbox ended before it managed the display $DISPLAY" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "openbox did not manage the display $DISPLAY within 60 s" >&2
    return 1
}

stop_virtual_display() {
    # shellcheck disable=SC2086 # the list of process ids
    [[ -n "${virtual_display_pids:-}" ]] && kill $virtual_display_pids 2>/dev/null || true
    virtual_display_pids=
}
