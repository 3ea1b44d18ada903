#!/bin/bash
# Takes the README's "Tuning a controller" screenshots from build/padscope-demo
# on a virtual screen: device mode 1 (touch tab after a write, gestures,
# sensor) and device mode 7 (touch, gestures, sensor). Needs xvfb-run,
# xdotool and ImageMagick. The clicks use the window's default layout.
set -e
cd "$(dirname "$0")/.."
[ -x build/padscope-demo ] || { echo "build/padscope-demo not built" >&2; exit 1; }

if [ -z "$INSIDE_XVFB" ]; then
    INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1100x720x24" "$0" "$@"
fi

shot() { sleep 0.6; import -window root -crop 1000x636+0+0 +repage "docs/$1"; }
click() { xdotool mousemove "$1" "$2" click 1; }

run_mode() {
    local mode=$1
    KITSIM_DEVICE_MODE=$mode build/padscope-demo >/dev/null 2>&1 &
    local pid=$!
    sleep 2
    click 301 156; sleep 0.3   # interface dialog: USB/I2C Bridge
    click 489 411; sleep 3     # Apply; the link opens and the panels fill
    sleep 2.5                  # the kit's finger draws its wheel from 7.5 s on
    if [ "$mode" = 1 ]; then
        click 123 247          # touch settings: Write To Controller
    fi
    shot "tuning-mode$mode-touch.png"
    click 204 18; shot "tuning-mode$mode-gestures.png"
    click 335 18; shot "tuning-mode$mode-sensor.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

run_mode 1
run_mode 7
