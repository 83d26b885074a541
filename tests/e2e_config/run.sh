#!/usr/bin/env bash
# The configuration page and the update flow in the real program, on the desktop that
# scripts/desktop-session.sh provides:
#   onboarding -> the key in the keyring -> a prompt with a recorded shortcut in "prompts.json" ->
#   the shortcut and the tray menu open the prompt window -> launch at login adds and removes the
#   autostart entry -> "Check for Updates" against a loopback update service -> "Install & Restart"
#   replaces the executable in a temporary install folder and the program comes back.
# The page is driven with xdotool; clicks go to places in the 1200x900 window, whose layout is
# fixed. Every wait is bounded; on failure the output folder (printed) keeps the logs and a
# screenshot.
# Usage: scripts/desktop-session.sh tests/e2e_config/run.sh <build folder>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh <build folder>}" && pwd)
[ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || {
  echo "e2e-config: run it inside scripts/desktop-session.sh" >&2
  exit 2
}

out=$(mktemp -d /tmp/mq-e2e-config.XXXXXX)
data_dir="$XDG_DATA_HOME/com.tenbrooke.marrow-quill"
autostart_entry="${XDG_CONFIG_HOME:-$HOME/.config}/autostart/marrow-quill.desktop"
api_key="sk-e2e-config-$RANDOM$RANDOM"
prompt_name="Shout It"
prompt_text="Rewrite in capitals:"
notes_line="Marrowquill 2.0.0 brings faster drafts."

pids=()
finish() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    import -window root "$out/failure.png" 2>/dev/null || true
    echo "e2e-config: FAILED; logs and a screenshot are in $out" >&2
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The restarted program is not this shell's child: wait for it to go, bounded.
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      [ -e "/proc/$pid" ] || break
      sleep 0.1
    done
  done
  [ "$status" -eq 0 ] && rm -rf "$out"
  exit "$status"
}
trap finish EXIT
trap 'echo "e2e-config: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

fail() {
  echo "e2e-config: $*" >&2
  exit 1
}
ok() { echo "ok - $*"; }

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tries=$1 what=$2
  shift 2
  for _ in $(seq "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $what"
}

# --- the programs -----------------------------------------------------------------------------
targets=(mq_e2e_config_app mq_e2e_config_update_mock mq_e2e_config_read_key mq_e2e_config_read_clipboard)
tools=$build/tests/e2e_config
ninja -C "$build" -j3 "${targets[@]}" >"$out/build.log" 2>&1 || fail "building the programs failed (see $out/build.log)"

# The program runs from a temporary install folder, so an update replaces that copy only.
install_dir="$out/install"
mkdir -p "$install_dir" "$out/mock"
program="$install_dir/marrowquill"
cp "$tools/mq_e2e_config_app" "$program"
cp -r "$root/icons" "$install_dir/icons"
# The release's package: the same program with a tag after its end, so the restarted program is
# real and the replaced file is told apart from the old one.
{ cat "$program"; printf '\n#mq-e2e-config-package-2.0.0\n'; } >"$out/package.bin"
package_sum=$(sha256sum <"$out/package.bin")

read_key() { "$tools/mq_e2e_config_read_key" openai marrow_quill; }
read_clipboard() { timeout 10 "$tools/mq_e2e_config_read_clipboard"; }

# --- X helpers --------------------------------------------------------------------------------
# The visible window of process $1 titled $2 that is at least $3 pixels wide.
window_of() {
  local pid=$1 title=$2 min_width=$3 id
  for id in $(xdotool search --all --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null); do
    if [ "$(xwininfo -id "$id" | awk '/Width:/ {print $2}')" -ge "$min_width" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
# Succeeds when the brightest channel of the pixel at X Y of window $1 (or "root") is within
# [$4, $5].
pixel_in() {
  local max
  max=$(import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: *(\([0-9.,]*\)).*/\1/p' | awk -F, '{m = $1; for (i = 2; i <= NF && i <= 3; i++) if ($i > m) m = $i; printf "%d", m}')
  [ -n "$max" ] && [ "$max" -ge "$4" ] && [ "$max" -le "$5" ]
}
dark() { pixel_in "$1" "$2" "$3" 0 80; }
grey() { pixel_in "$1" "$2" "$3" 100 240; }
lit() { pixel_in "$1" "$2" "$3" 100 255; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
is_running() { [ -r "/proc/$1/stat" ] && [ "$(awk '{print $3}' "/proc/$1/stat")" != Z ]; }
# The pid of a live process running $program other than $1.
other_instance() {
  local proc exe
  for proc in /proc/[0-9]*; do
    [ "${proc#/proc/}" = "$1" ] && continue
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    if [ "$exe" = "$program" ] && is_running "${proc#/proc/}"; then
      echo "${proc#/proc/}"
      return 0
    fi
  done
  return 1
}
prompt_window_shown() { window_of "$1" Prompt 100; }
prompt_window_hidden() { ! window_of "$1" Prompt 100 >/dev/null; }
# Escape closes the prompt window once its page listens; pressed again, a bounded number of times,
# until it does.
close_prompt_window() {
  for _ in 1 2 3 4 5; do
    xdotool key Escape
    for _ in $(seq 20); do
      prompt_window_hidden "$1" && return 0
      sleep 0.1
    done
  done
  fail "Escape did not close the prompt window"
}

# Places in the configuration window (1200x900, light theme).
continue_button=(320 598)
add_prompt_button=(1040 82)
sidebar_blank=(127 500)
shortcut_field=(600 669)
clear_shortcut_icon=(893 669)
create_prompt_button=(600 817)
settings_tab=(79 121)
launch_at_login_switch=(1124 293)
switch_track_right=(1136 293)
switch_track_left=(1112 293)
check_updates_button=(1060 369)
install_button=(753 544)

# --- the loopback update service --------------------------------------------------------------
"$tools/mq_e2e_config_update_mock" "$out/mock" "$out/package.bin" >"$out/mock.log" 2>&1 &
pids+=($!)
wait_for 100 "the update service" test -e "$out/mock/ready"

# --- start ------------------------------------------------------------------------------------
[ ! -e "$data_dir/prompts.json" ] || fail "prompts.json exists before the run"
status=0
read_key >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a service key is stored before the run (reader exit $status)"

# OPENAI_BASE_URL points at a closed loopback port: a prompt run must not leave the machine.
MQ_WEB_CONSOLE=1 OPENAI_BASE_URL="http://127.0.0.1:1/v1" \
  MQ_TEST_UPDATER_ENDPOINT="$(cat "$out/mock/endpoint")" MQ_TEST_UPDATER_PUBKEY="$(cat "$out/mock/pubkey")" \
  MQ_TEST_UPDATER_CA="$out/mock/ca.pem" "$program" >"$out/app.log" 2>&1 &
app=$!
pids+=("$app")
wait_for 300 "the configuration window" window_of "$app" Marrowquill 700
win=$(window_of "$app" Marrowquill 700)
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true

# --- onboarding -------------------------------------------------------------------------------
# The card's "Continue" is disabled (grey) while the key field is empty.
wait_for 300 "the onboarding card" grey "$win" "${continue_button[@]}"
ok "with no key stored the onboarding card shows"
xdotool type --delay 15 "$api_key"
wait_for 100 "\"Continue\" enabled by the typed key" dark "$win" "${continue_button[@]}"
click "$win" "${continue_button[@]}"
wait_for 200 "the key in the keyring" sh -c "[ \"\$(\"$tools/mq_e2e_config_read_key\" openai marrow_quill)\" = '$api_key' ]"
ok "\"Continue\" stores the key in the keyring (read back with libsecret)"
wait_for 200 "the prompts page" dark "$win" "${add_prompt_button[@]}"
ok "the prompts page shows"

# --- a prompt with a recorded shortcut --------------------------------------------------------
click "$win" "${add_prompt_button[@]}"
# The dialog's overlay dims the sidebar; the name field has the focus with its text selected.
wait_for 100 "the prompt editor" grey "$win" "${sidebar_blank[@]}"
xdotool type --delay 15 "$prompt_name"
xdotool key Tab
xdotool type --delay 15 "$prompt_text"
click "$win" "${shortcut_field[@]}"
xdotool key ctrl+shift+y
# A committed shortcut shows its clear button.
wait_for 50 "the recorded shortcut" dark "$win" "${clear_shortcut_icon[@]}"
click "$win" "${create_prompt_button[@]}"
stored_prompt() {
  jq -e --arg name "$prompt_name" --arg text "$prompt_text" \
    '.prompts | length == 1 and .[0].name == $name and .[0].prompt == $text and .[0].shortcut == "CommandOrControl+Shift+Y"' \
    "$data_dir/prompts.json"
}
wait_for 100 "the prompt in prompts.json" stored_prompt
ok "creating a prompt with a recorded shortcut writes prompts.json"

# The shortcut is registered once the page has told the native side; until then a press is lost,
# so it is pressed again (a bounded number of times) until the window shows.
opened=0
for _ in 1 2 3 4 5; do
  xdotool key ctrl+shift+y
  for _ in $(seq 40); do
    if prompt_window_shown "$app" >/dev/null; then opened=1; break 2; fi
    sleep 0.1
  done
done
[ "$opened" -eq 1 ] || fail "the shortcut did not open the prompt window"
ok "the recorded shortcut opens the prompt window"
close_prompt_window "$app"

# --- the tray menu ----------------------------------------------------------------------------
icon=$(xwininfo -root -tree | awk '/"panel"/ {panel = 1} panel && !found && /\("marrowquill" "marrowquill"\)/ {print $1; found = 1}')
[ -n "$icon" ] || fail "no notification-area icon under the panel"
xdotool mousemove --window "$icon" 12 12 click 3
# The menu opens at the top right of the screen: "Show Configuration", "Prompts" >, "Quit".
wait_for 50 "the tray menu" lit root 1760 60
xdotool key Down Down Right
# The "Prompts" submenu opens to the left with the prompt's entry, selected.
wait_for 50 "the tray menu's prompt list" lit root 1650 55
xdotool key Return
wait_for 100 "the prompt window from the tray menu" prompt_window_shown "$app"
ok "the tray menu lists the prompt and its entry opens the prompt window"
close_prompt_window "$app"

# --- launch at login --------------------------------------------------------------------------
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
click "$win" "${settings_tab[@]}"
wait_for 100 "the settings page" grey "$win" "${switch_track_right[@]}"
[ ! -e "$autostart_entry" ] || fail "an autostart entry exists before the switch is turned on"
click "$win" "${launch_at_login_switch[@]}"
wait_for 100 "the autostart entry" grep -qxF "Exec=\"$program\"" "$autostart_entry"
wait_for 100 "the switch turned on" dark "$win" "${switch_track_left[@]}"
click "$win" "${launch_at_login_switch[@]}"
wait_for 100 "the autostart entry removed" test ! -e "$autostart_entry"
ok "the launch-at-login switch creates and removes the autostart entry"

# --- update -----------------------------------------------------------------------------------
# The silent check at start found nothing (204); from now on the service offers 2.0.0.
grep -q '^GET /release' "$out/mock.log" || fail "no update check at start"
touch "$out/mock/offer"
click "$win" "${check_updates_button[@]}"
# Only the notes in the dialog are selectable: select all and copy shows them.
dialog_notes() {
  xdotool key ctrl+a ctrl+c
  read_clipboard | grep -qF "$notes_line"
}
wait_for 100 "the update dialog with the release notes" dialog_notes
ok "\"Check for Updates\" finds the release and the dialog shows its notes"

click "$win" "${install_button[@]}"
wait_for 300 "the install folder's executable replaced by the package" \
  sh -c "[ \"\$(sha256sum <'$program')\" = '$package_sum' ]"
wait_for 300 "the old program to end" sh -c "! { [ -r /proc/$app/stat ] && [ \"\$(awk '{print \$3}' /proc/$app/stat)\" != Z ]; }"
wait_for 300 "the restarted program" other_instance "$app"
restarted=$(other_instance "$app")
pids+=("$restarted")
wait_for 300 "the restarted program's window" window_of "$restarted" Marrowquill 700
[ "$(grep -c '^GET /package.bin' "$out/mock.log")" -eq 1 ] || fail "the package was not downloaded exactly once"
if grep -v 'x-channel=stable$' "$out/mock.log" | grep -q .; then fail "a request without \"X-Channel: stable\""; fi
ok "\"Install & Restart\" replaces the executable in the install folder and the program restarts"
