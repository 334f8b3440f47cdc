# Sourced by scripts/test on CI: builds the .deb, installs it with apt,
# opens a database through the desktop (xdg-open) under the test display,
# and removes the package again. Needs root (apt) and DISPLAY.
# `build` is an optimised build tree (the benchmarks' one serves).
check_package() {
    local root=$1 jobs=$2 build=$3
    cmake --build "$build" -j "$jobs" >/dev/null
    (cd "$build" && rm -f strova_*.deb && cpack -G DEB >/dev/null)
    local deb
    deb=$(ls "$build"/strova_*.deb)
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null

    local home
    home=$(mktemp -d)
    cp "$build/bin/demo.svd" "$home/my records.svd"
    local user=(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config")
    local type default
    type=$("${user[@]}" xdg-mime query filetype "$home/my records.svd")
    default=$("${user[@]}" xdg-mime query default application/x-strova-database)
    local failed=0
    [[ "$type" == "application/x-strova-database" ]] || { echo "package: the type is $type"; failed=1; }
    [[ "$default" == "strova.desktop" ]] || { echo "package: the default is '$default'"; failed=1; }
    # Double-clicking the file: the installed program starts with it.
    "${user[@]}" xdg-open "$home/my records.svd" >/dev/null 2>&1 &
    local window pid
    window=$(timeout 30 xdotool search --sync --onlyvisible --class strova | head -n 1 || true)
    if [[ -z "$window" ]]; then
        echo "package: no window of the installed program"
        failed=1
    else
        # End the program this check started, and no other user's Strova:
        # the window's process, which runs with the home made here.
        pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
        if [[ -n "$pid" && "$(readlink "/proc/$pid/exe")" == /usr/lib/strova/strova ]] &&
            tr '\0' '\n' <"/proc/$pid/environ" | grep -qxF "HOME=$home"; then
            kill "$pid"
            for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        else
            echo "package: the window is not the program this check started"
            failed=1
        fi
    fi
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq strova >/dev/null
    rm -rf "$home"
    [[ -e /usr/share/applications/strova.desktop ]] && { echo "package: left its entry"; failed=1; }
    return $failed
}
