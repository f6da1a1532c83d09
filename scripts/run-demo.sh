#!/usr/bin/env bash
# Starts the program on a copy of the demo project in a scratch folder, so the examples are
# never changed. The demo writes its options and its file-type registration into configuration
# and data folders of that scratch folder, so the user's own settings and desktop stay as they
# were; the user's folders are still read after them, so the demo looks like the user's other
# programs and opens links in the user's browser. The program started by hand uses the user's.
# The scratch folder goes when the program ends, however it ends.
set -euo pipefail
exe="$1"
user_config="${XDG_CONFIG_HOME:-$HOME/.config}"
user_data="${XDG_DATA_HOME:-$HOME/.local/share}"
scratch="$(mktemp -d -t ostrix-demo.XXXXXX)"
trap 'rm -rf -- "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_DIRS="$user_config:${XDG_CONFIG_DIRS:-/etc/xdg}"
export XDG_DATA_DIRS="$user_data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$scratch/project"
cp -r "$(dirname "$0")/../examples"/. "$scratch/project"/
project="$(ls "$scratch/project"/*.klp | head -n 1)"
"$exe" /Open "$project"
