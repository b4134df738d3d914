# Sourced by scripts/test-windows once the serial tests are done: the GUI leg. The package that
# scripts/build-windows makes is unzipped into a fresh folder and a fresh Wine prefix, and the
# panel runs from it on Xvfb against two simulated heaters, on COM3 and COM7. Everything is
# checked from outside: what reaches the heaters (their --trace files), what the screen shows,
# what the registry keeps. Uses test-windows's $out, $wine and $wineserver; sets gui_passed and
# gui_failed.

gui_passed=0
gui_failed=0

gui_ok() {
    echo "GUI ok: $*"
    gui_passed=$((gui_passed + 1))
}

gui_fail() {
    echo "GUI FAILED: $*" >&2
    gui_failed=$((gui_failed + 1))
}

# Runs the command until it succeeds, for at most $1 seconds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# What Timer1Timer sends on connecting (panel/Unit1Poll.cpp): the mode, the four actuators off,
# the after-switch-off command, voltage, temperature, then ReadAllSettings; then it polls the mode,
# voltage and temperature in turn.
connect_sequence="0x32 0x36 0x38 0x3F 0x44 0x3A 0x3B 0x3C 0x60 0x50 0x51 0x52 0x53 0x54 0x55 0x57"
poll_cycle="0x32 0x3B 0x3C"

# The command codes a heater received, in order, one line.
requests() {
    [ -f "$1" ] || return 0
    cut -d' ' -f2 "$1" | tr '\n' ' ' | sed 's/ $//'
}

# The trace $1 begins with the connect sequence and two whole poll cycles.
connected_and_polling() {
    [[ "$(requests "$1")" == "$connect_sequence $poll_cycle $poll_cycle"* ]]
}

# The commands after the first $2 requests of trace $1, less the polls.
commands_since() {
    [ -f "$1" ] || return 0
    tail -n +"$(($2 + 1))" "$1" | cut -d' ' -f2 | grep -vxE '0x32|0x3B|0x3C' | tr '\n' ' ' |
        sed 's/ $//' || true
}

heater_pids=()
start_heaters() { # the name of this run's traces
    local port
    heater_pids=()
    for port in com3 com7; do
        "$heater" --link "$gui/$port" --trace "$gui/$1-$port.trace" \
            >"$gui/$1-$port.log" 2>&1 &
        heater_pids+=($!)
        gui_pids+=($!)
    done
    wait_until 10 test -L "$gui/com3" -a -L "$gui/com7" ||
        { echo "the simulated heaters did not start" >&2; return 1; }
}

stop_heaters() {
    local pid
    for pid in "${heater_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${heater_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    heater_pids=()
}

panel_pid=""
start_panel() { # the panel's arguments
    LD_PRELOAD="$PWD/$out/pty-modem-lines.so" "$wine" "$program" "$@" >>"$gui/panel.log" 2>&1 &
    panel_pid=$!
    gui_pids+=("$panel_pid")
}

panel_running() { kill -0 "$panel_pid" 2>/dev/null; }

found_window() {
    window="$(xdotool search --name '^VELMORAND CALDRIVE' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ]
}

# The window's place: sets X, Y, WIDTH and HEIGHT, and page_x, page_y, the first page's origin.
window=""
measure_window() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Wine draws the frame itself (Managed=N), as wide on each side; below the title bar and the
    # menu bar comes the client area of panel/Unit1Window.cpp's ClientSize.
    local frame=$(((WIDTH - client_width) / 2))
    # The pages start below the tab bar, 33 px high in Liberation Sans, inside the pane's 1 px
    # border: measured on this test prefix's screen.
    client_x=$((X + frame))
    client_y=$((Y + HEIGHT - frame - client_height))
    page_x=$((client_x + 1))
    page_y=$((client_y + 33))
}

# The designed place of a button in panel/Unit1Window.cpp: x y w h.
button_design() {
    grep -oE "\"$1\", \"[^\"]*\", (\"[^\"]*\"|nullptr), [0-9]+, [0-9]+, [0-9]+, [0-9]+" <<<"$layout" |
        grep -oE '[0-9]+' | tail -n 4 | tr '\n' ' '
}

click() {
    xdotool mousemove --sync "$1" "$2" click 1
    sleep 0.3
}

# The heater saw a poll after the first $2 requests of trace $1.
polled_since() {
    tail -n +"$(($2 + 1))" "$1" | cut -d' ' -f2 | grep -qxE '0x32|0x3B|0x3C'
}

# The panel drops a command asked for while a poll's exchange is under way (Transact when Busy),
# as a person clicking at that moment would see too; a click just after a poll never meets one.
between_polls() {
    local seen
    seen=$(wc -l <"$trace")
    wait_until 5 polled_since "$trace" "$seen" || return 1
    sleep 0.15
    "$@"
}

# Clicks the middle of a button on a page, as the window-building code places it.
click_button() {
    local design
    read -r -a design <<<"$(button_design "$1")"
    [ ${#design[@]} -eq 4 ] || { echo "no $1 in panel/Unit1Window.cpp" >&2; return 1; }
    click $((page_x + design[0] + design[2] / 2)) $((page_y + design[1] + design[3] / 2))
}

# Clicks a tab by its middle, measured in the client area: the tab bar's widths follow its font.
click_tab() {
    case "$1" in
    ПЕЧКА) click $((client_x + 41)) $((client_y + 16)) ;;
    ГОРИВО) click $((client_x + 131)) $((client_y + 16)) ;;
    esac
}

# "r g b" of a pixel of a picture.
pixel() {
    "$magick" "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)] %[fx:int(255*p{'"$2,$3"'}.g)] %[fx:int(255*p{'"$2,$3"'}.b)]' info:-
}

# A progress bar of the first page, at x y of the page in picture $1 whose page starts at $2 $3,
# shows a reading: its left end is the ruby of a filled bar, not the dark of an empty one.
bar_filled() {
    local rgb
    read -r -a rgb <<<"$(pixel "$1" $(($2 + $4 + 8)) $(($3 + $5 + 16)))"
    [ "${rgb[0]}" -ge 100 ] && [ "${rgb[0]}" -ge $((2 * rgb[1])) ]
}

# Closes the window as a person would, answering the question about what is left on should it
# come (its default answer switches off what was left on), and waits for the program to end.
# Sets asked when the question came.
asked=""
close_panel() {
    asked=""
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
    local deadline=$((SECONDS + 30))
    while panel_running; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        if [ -z "$asked" ] && [ -n "$(xdotool search --name '^Pyrmeld$' 2>/dev/null || true)" ]; then
            xdotool key Return
            asked=yes
        fi
        sleep 0.2
    done
}

commands_are() { [ "$(commands_since "$trace" "$1")" = "$2" ]; }

trends_window=""
found_trends() {
    trends_window="$(xdotool search --name '^Графика$' 2>/dev/null | head -n 1 || true)"
    [ -n "$trends_window" ]
}
trends_gone() { ! found_trends; }

# Pixels of exactly this colour in the picture: the chart's lines are drawn in their own.
pixels_of() {
    "$magick" "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:-
}

# Ctrl+G opens the trends window, whose chart shows the session's voltage and temperature in
# their colours; alt+F4 closes it and leaves the panel running.
check_trends_window() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+g
    if ! wait_until 10 found_trends; then gui_fail "Ctrl+G opened no window titled Графика"; return; fi
    sleep 2 # a poll or two, and the window's refresh
    local geometry voltage temperature
    geometry="$(xdotool getwindowgeometry --shell "$trends_window")"
    (
        eval "$geometry"
        import -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$gui/trends.png"
    )
    voltage=$(pixels_of "$gui/trends.png" '#5AA9FF')
    temperature=$(pixels_of "$gui/trends.png" '#E8556F')
    if [ "$voltage" -gt 20 ] && [ "$temperature" -gt 20 ]; then
        gui_ok "the Графика window draws the voltage ($voltage px) and the temperature ($temperature px): $gui/trends.png"
    else
        gui_fail "the Графика window draws voltage $voltage px, temperature $temperature px: $gui/trends.png"
    fi
    xdotool windowfocus --sync "$trends_window" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
    if wait_until 10 trends_gone && panel_running; then gui_ok "alt+F4 closed the Графика window, not the panel"; else
        gui_fail "closing the Графика window: it is still there, or the panel went with it"; fi
}

# Clicks the buttons $3... one after the other and checks that the heater got the commands $2 and
# nothing else but polls; $1 names them.
clicks_reach() {
    local name="$1" expected="$2" before button
    shift 2
    before=$(wc -l <"$trace")
    for button in "$@"; do between_polls click_button "$button" || true; done
    if wait_until 5 commands_are "$before" "$expected"; then
        gui_ok "a click on $name reached the heater as $expected"
    else
        gui_fail "a click on $name sent '$(commands_since "$trace" "$before")', not $expected"
    fi
}

# The registry's Port value, or nothing.
saved_port() {
    { "$wine" reg query 'HKCU\Software\Pyrmeld' /v Port 2>/dev/null || true; } | tr -d '\r' |
        sed -n 's/^ *Port *REG_SZ *//p'
}

gui_leg() {
    local gui_started=$SECONDS
    gui="$out/gui"
    rm -rf "$gui"
    mkdir -p "$gui"

    echo "== GUI leg: the package"
    if ! scripts/build-windows | tee "$gui/build-windows.log"; then
        gui_fail "scripts/build-windows made no package"
        return
    fi
    local zip
    zip="$(tail -n 2 "$gui/build-windows.log" | head -n 1)"
    unzip -q "$zip" -d "$gui/unzipped"
    local folder
    folder="$gui/unzipped/$(basename "$zip" .zip)"
    program="$folder/pyrmeld.exe"
    [ -f "$program" ] || { gui_fail "no $(basename "$zip" .zip)/pyrmeld.exe in the zip"; return; }
    source scripts/windows-dlls.sh
    if check_windows_dlls "$folder"; then gui_ok "the unzipped package brings every DLL it needs"; else
        gui_fail "the unzipped package lacks DLLs"; fi

    # The host's simulated heater, alone: no Qt, no tests.
    cmake -S . -B "$out/host" -DPYRMELD_PANEL=OFF -DPYRMELD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$out/host" --target pyrmeld-heater -j"$(nproc)" >/dev/null
    heater="$out/host/bin/pyrmeld-heater"

    layout="$(tr -s ' \n' ' ' <panel/Unit1Window.cpp)"
    read -r client_width client_height <<<"$(grep -oE 'ClientSize\{[0-9]+, [0-9]+\}' <<<"$layout" |
        grep -oE '[0-9]+' | tr '\n' ' ')"
    [ -n "$client_height" ] || { gui_fail "no ClientSize in panel/Unit1Window.cpp"; return; }
    magick="$(command -v convert-im6.q16 || command -v convert)"

    echo "== GUI leg: a fresh Wine prefix on Xvfb"
    # Before Wine's first program: the prefix's desktop process keeps the display it started on.
    # Xvfb picks a free display and names it on its standard output.
    exec {display_out}< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$gui/xvfb.log")
    gui_pids+=($!)
    local display_number
    read -r -t 15 -u "$display_out" display_number || { gui_fail "Xvfb did not start"; return; }
    export DISPLAY=":$display_number"
    export WINEPREFIX="$PWD/$gui/prefix"
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p 2>/dev/null
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || { gui_fail "wineboot did not finish"; return; }
    # The test prefix stands in for a Windows PC's fonts: dialogs in DejaVu Sans, Liberation for
    # Arial and Times New Roman, Wine's own Marlett for the title bar's buttons (else they read
    # "0 1 r"); and no 2 s stalls waiting for a window manager there is none of.
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    cat >"$gui/prefix.reg" <<EOF
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="DejaVu Sans"
"MS Shell Dlg 2"="DejaVu Sans"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"Times New Roman"="Liberation Serif"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_LOCAL_MACHINE\Software\Wine\Ports]
"COM3"="$PWD/$gui/com3"
"COM7"="$PWD/$gui/com7"
EOF
    # A relative path: Wine's current folder is this one, on drive Z:.
    "$wine" regedit /S "$gui/prefix.reg" >/dev/null 2>&1
    # Wine's serial driver links COM3 and COM7 to the heaters' links and gives the machine's own
    # serial ports the numbers left, each time it starts: so it starts again, with them known.
    "$wineserver" -k
    "$wineserver" -p 2>/dev/null

    echo "prefix ready after $((SECONDS - gui_started)) s"

    echo "== GUI leg: first start, --port COM7"
    start_heaters first || { gui_fail "no simulated heaters"; return; }
    start_panel --port COM7
    if ! wait_until 60 connected_and_polling "$gui/first-com7.trace"; then
        gui_fail "the panel did not connect on COM7: it sent '$(requests "$gui/first-com7.trace")'"
        return
    fi
    gui_ok "the panel opened COM7, connected and polls: $(requests "$gui/first-com7.trace" | cut -c1-80)..."
    if [ -s "$gui/first-com3.trace" ]; then gui_fail "COM3 got requests too"; else gui_ok "COM3 got none"; fi

    if ! wait_until 20 found_window; then
        xwininfo -root -tree >"$gui/windows.txt" 2>&1 || true
        gui_fail "no window titled VELMORAND CALDRIVE (the screen's windows: $gui/windows.txt)"
        return
    fi
    measure_window
    echo "window $window at $X,$Y, ${WIDTH}x$HEIGHT; first page at $page_x,$page_y"
    import -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$gui/window.png"
    # ProgressBar8 and ProgressBar9 of the first page: voltage and temperature.
    if bar_filled "$gui/window.png" $((page_x - X)) $((page_y - Y)) 456 170 &&
        bar_filled "$gui/window.png" $((page_x - X)) $((page_y - Y)) 456 218; then
        gui_ok "the screen shows the first page with the voltage and temperature read: $gui/window.png"
    else
        gui_fail "the screen shows no readings on the first page: $gui/window.png"
    fi

    trace="$gui/first-com7.trace"
    # The actuators by hand while the heater is stopped: after STOP it purges, and the panel
    # keeps every button disabled until it has.
    clicks_reach "the glow plug on and off" "0x35 0x36" Button3 Button4
    # The fuel pump's buttons are on the second page, where only its tab leads.
    click_tab ГОРИВО
    clicks_reach "the fuel pump on and off, on the ГОРИВО page" "0x3E 0x3F" Button16 Button15
    click_tab ПЕЧКА
    clicks_reach "START" 0x30 Button1
    clicks_reach "STOP" 0x31 Button2

    if close_panel; then gui_ok "alt+F4 closed the panel"; else gui_fail "the panel did not close"; return; fi
    local port
    port="$(saved_port)"
    if [ "$port" = COM7 ]; then gui_ok "the registry keeps Port=COM7"; else
        gui_fail "HKCU\\Software\\Pyrmeld Port is '$port', not COM7"; fi
    stop_heaters

    # Without the saved port the panel would take the first it lists: COM3, or one of the
    # machine's own before it; COM7 never.
    echo "== GUI leg: second start, no --port"
    start_heaters second || { gui_fail "no simulated heaters"; return; }
    start_panel
    if wait_until 60 connected_and_polling "$gui/second-com7.trace"; then
        gui_ok "the next start opened the saved COM7 by itself"
    else
        gui_fail "the next start did not connect on COM7: COM7 got '$(requests "$gui/second-com7.trace")', COM3 '$(requests "$gui/second-com3.trace")'"
    fi
    if [ -s "$gui/second-com3.trace" ]; then gui_fail "COM3 got requests on the next start"; else
        gui_ok "COM3 got none on the next start"; fi
    # Closing with the glow plug left on asks first; the default answer switches it off.
    trace="$gui/second-com7.trace"
    if wait_until 20 found_window; then
        measure_window
        check_trends_window
        clicks_reach "the glow plug on, left on" 0x35 Button3
        local before
        before=$(wc -l <"$trace")
        if ! close_panel; then
            gui_fail "the second start did not close"
        elif [ "$asked" = yes ] && wait_until 5 commands_are "$before" 0x36; then
            gui_ok "closing asked about the glow plug left on, and the answer switched it off (0x36)"
        else
            gui_fail "closing with the glow plug on: asked '${asked:-no}', then sent '$(commands_since "$trace" "$before")'"
        fi
    else
        gui_fail "no window at the second start"
    fi
    stop_heaters

    echo "== GUI leg: --demo --screenshot"
    # The panel's own picture of its window's contents, once connected to the heater inside it.
    local demo="$gui/demo.png" demo_status=0 width height
    timeout 60 "$wine" "$program" --demo --screenshot "$demo" >>"$gui/panel.log" 2>&1 || demo_status=$?
    if [ "$demo_status" -ne 0 ]; then
        gui_fail "pyrmeld.exe --demo --screenshot ended with status $demo_status"
    elif [ "$(head -c 8 "$demo" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
        gui_fail "pyrmeld.exe --demo --screenshot wrote no PNG"
    else
        read -r width height <<<"$("$magick" "$demo" -format '%w %h' info:-)"
        # The window's inside: the menu bar above the client area; the first page below the tab bar.
        if [ "$width" -eq "$client_width" ] && [ "$height" -gt "$client_height" ] &&
            bar_filled "$demo" 1 $((height - client_height + 33)) 456 170 &&
            bar_filled "$demo" 1 $((height - client_height + 33)) 456 218; then
            gui_ok "the demo's picture, ${width}x$height, shows the readings of its heater: $demo"
        else
            gui_fail "the demo's picture, ${width}x$height, shows no readings: $demo"
        fi
    fi

    echo "GUI leg took $((SECONDS - gui_started)) s: $gui_passed passed, $gui_failed failed"
}
