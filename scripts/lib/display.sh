# Sourced by scripts/run and scripts/test: starts a virtual X display with a
# window manager, exports DISPLAY, and stops both when the shell exits.
start_virtual_display() {
    local display=":$1"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    local xvfb_pid=$!
    export DISPLAY=$display
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    local wm_pid=$!
    # Windows mapped before the window manager is up can be lost; wait for it.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    trap "kill $wm_pid $xvfb_pid 2>/dev/null || true" EXIT
}
