#!/usr/bin/env bash
# Installs KOLT ZEPH for the current user, where hosts and the desktop look
# without any setting:
#   ~/.vst3/KOLT ZEPH.vst3, ~/.lv2/KOLT ZEPH.lv2,
#   ~/.local/bin/kolt-zeph and zeph-render,
#   ~/.local/share/applications, icons and man/man1.
# The files come from the build's own install rules (staged, then moved);
# a list of them is kept so that "uninstall" removes exactly those.
#
#   user-install.sh install BUILD_DIR
#   user-install.sh uninstall
set -euo pipefail

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
record="$data_home/kolt-zeph/installed-files"

# The staging folder and the list of what an install has made so far. An
# install that fails half way still leaves its list as the record, so that
# uninstall removes what it did put in place.
stage=""
list=""
cleanup() {
  local status=$?
  if [ "$status" -ne 0 ] && [ -s "$list" ] && [ -d "$(dirname "$record")" ]; then
    mv "$list" "$record"
  fi
  rm -rf "$stage" "$list"
}
trap cleanup EXIT

uninstall() {
  if [ ! -f "$record" ]; then
    echo "KOLT ZEPH is not installed for this user (no $record)"
    return 0
  fi
  # Deepest first, so that folders are empty when their turn comes; a folder
  # that holds anything else is left alone. The list itself goes first, as it
  # lies in one of the folders.
  local -a paths
  mapfile -t paths < <(sort -r "$record")
  rm -f "$record"
  for path in "${paths[@]}"; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      rmdir "$path" 2> /dev/null || true
    else
      rm -f "$path"
    fi
  done
  echo "Removed KOLT ZEPH for this user"
}

install() {
  local build_dir=$1
  stage=$(mktemp -d)

  cmake --install "$build_dir" --prefix "$stage" > /dev/null

  # An earlier install is taken away first, so that nothing of it lingers.
  [ -f "$record" ] && uninstall > /dev/null

  local -a pairs=(
    "lib/vst3:$HOME/.vst3"
    "lib/lv2:$HOME/.lv2"
    "bin:$HOME/.local/bin"
    "share:$data_home"
  )

  # Every file and every folder this install creates goes on the list;
  # folders that were there before (~/.local/bin, share/applications...) do not.
  list=$(mktemp)
  make_folder() {
    [ -d "$1" ] && return 0
    make_folder "$(dirname "$1")"
    mkdir "$1"
    echo "$1" >> "$list"
  }
  make_folder "$(dirname "$record")"

  for pair in "${pairs[@]}"; do
    local from="$stage/${pair%%:*}" to="${pair#*:}"
    make_folder "$to"
    while IFS= read -r item; do
      if [ -d "$from/$item" ]; then
        make_folder "$to/$item"
      else
        cp -p "$from/$item" "$to/$item"
        echo "$to/$item" >> "$list"
      fi
    done < <(cd "$from" && find . -mindepth 1 | sed 's|^\./||' | sort)
  done

  mv "$list" "$record"

  echo "Installed KOLT ZEPH for this user:"
  echo "  VST3        $HOME/.vst3/KOLT ZEPH.vst3"
  echo "  LV2         $HOME/.lv2/KOLT ZEPH.lv2"
  echo "  Standalone  $HOME/.local/bin/kolt-zeph (and in the application menu)"
  echo "  Renderer    $HOME/.local/bin/zeph-render (man zeph-render)"
  echo "  License     $data_home/doc/kolt-zeph/LICENSE (GPL-3.0-or-later)"
  case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "Note: $HOME/.local/bin is not on your PATH yet; Debian and Ubuntu add it at your next login"
       echo "      (or add it yourself), after which kolt-zeph, zeph-render and man zeph-render work." ;;
  esac
  echo "Remove it with: make uninstall"
}

case "${1:-}" in
  install) install "${2:?usage: user-install.sh install BUILD_DIR}" ;;
  uninstall) uninstall ;;
  *) echo "usage: user-install.sh install BUILD_DIR | uninstall" >&2; exit 2 ;;
esac
