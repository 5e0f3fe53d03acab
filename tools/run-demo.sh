#!/usr/bin/env bash
# Installs what the build needs, builds the launcher and the demo catalogue server, and starts the
# launcher in a fresh program folder build/demo/ pointed at the server on loopback.
# With a display the launcher opens there; without one it runs under Xvfb, a PNG of the screen is
# saved once the window is up, and both processes are ended.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target chengfeng_launcher cf_demo_server cf_screen_grab

launcher_name="澄枫·软件匣舟"
demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/desktop"
cp "build/app/$launcher_name" "$demo/"

server_log="$demo/server.log"
build/tools/demo/cf_demo_server --port 0 >"$server_log" 2>&1 &
server_pid=$!
launcher_pid=""
xvfb_pid=""
cleanup() {
  set +e
  for pid in $launcher_pid $server_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  return 0
}
trap cleanup EXIT

address=""
for _ in $(seq 1 100); do
  address=$(sed -n 's/^listening \(127\.0\.0\.1:[0-9]*\).*/\1/p' "$server_log" | head -1)
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "$address" ] || { echo "the demo server did not start:"; cat "$server_log"; exit 1; }
echo "demo server on http://$address"

# The settings file is UTF-16LE with its mark and CRLF line ends, as the launcher writes it.
printf '[主界面]\r\n配置网址=http://%s/box/box.rar\r\n' "$address" |
  iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$demo/软件配置.ini"

export CF_UPDATE_HOST="$address" CF_FILES_HOST="$address"
# The first-run desktop shortcut goes to the demo's own desktop folder, not the user's.
mkdir -p "$demo/config" "$demo/runtime"
chmod 700 "$demo/runtime"
printf 'XDG_DESKTOP_DIR="%s/desktop"\n' "$demo" >"$demo/config/user-dirs.dirs"
export XDG_CONFIG_HOME="$demo/config" XDG_RUNTIME_DIR="$demo/runtime"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$demo/$launcher_name" &
  launcher_pid=$!
  wait "$launcher_pid" || true
  launcher_pid=""
  exit 0
fi

display_number=$(for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; break; }; done)
Xvfb ":$display_number" -screen 0 1400x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display_number"
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb "$demo/$launcher_name" >"$demo/launcher.log" 2>&1 &
launcher_pid=$!
shot="$demo/screen.png"
build/tools/screen_grab/cf_screen_grab "$shot.first" --wait-class cfKestrel --timeout-ms 30000 >/dev/null
# The first picture shows the window as soon as it is mapped; the list fills once the catalogue is in.
for _ in $(seq 1 100); do
  [ -s "$demo/box.txt" ] && break
  sleep 0.1
done
sleep 1
build/tools/screen_grab/cf_screen_grab "$shot" >/dev/null
rm -f "$shot.first"
echo "the launcher ran under Xvfb; a picture of its window: $shot"
