#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the desktop finds the application:
# the program, its desktop entry (valid, naming the program and the icon) and its icon.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/com.quillmere.app.desktop"
test -x "$prefix/bin/quillmere"
test -f "$entry"
test -f "$prefix/share/icons/hicolor/scalable/apps/com.quillmere.app.svg"
grep -qx 'Exec=quillmere' "$entry"
grep -qx 'Icon=com.quillmere.app' "$entry"
grep -qx 'Type=Application' "$entry"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry"
fi
echo "installed and found"
