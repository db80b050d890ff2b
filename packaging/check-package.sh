#!/usr/bin/env bash
# Makes the Debian package from an existing build tree (no second build) into a throw-away
# folder and checks it with dpkg-deb and lintian. It never installs the package.
#   packaging/check-package.sh <build tree> [cpack]
set -euo pipefail
build=$(cd "$1" && pwd)
cpack=${2:-cpack}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
deb=$(ls "$work"/vornik-demo_*.deb)
failures=0
expect() {  # expect <what> <text> <extended regex>
  if ! grep -Eq -- "$3" <<<"$2"; then
    echo "FAIL: $1: no line matching /$3/" >&2
    failures=$((failures + 1))
  fi
}

info=$(dpkg-deb --info "$deb")
expect "package name" "$info" '^ Package: vornik-demo$'
expect "version" "$info" '^ Version: 0\.2\.0$'
expect "architecture" "$info" '^ Architecture: amd64$'
expect "description" "$info" '^ Description: Vornik Demo: try the typing test$'
expect "dependencies from the linked libraries" "$info" '^ Depends: .*libwebkit2gtk-4\.1-0'
expect "dependencies from the linked libraries" "$info" '^ Depends: .*libcurl'
expect "maintainer" "$info" '^ Maintainer: .+ <.+@.+>$'

contents=$(dpkg-deb --contents "$deb")
expect "program" "$contents" '^-rwxr-xr-x root/root .* \./usr/bin/vornik-demo$'
expect "desktop entry" "$contents" ' \./usr/share/applications/com\.vornik\.demo\.desktop$'
for size in 32x32 128x128 256x256; do
  expect "icon $size" "$contents" " \./usr/share/icons/hicolor/$size/apps/com\.vornik\.demo\.png$"
done
expect "bundle mark" "$contents" ' \./usr/lib/vornik-demo/bundle-type$'
expect "update helper" "$contents" '^-rwxr-xr-x root/root .* \./usr/lib/vornik-demo/install-update$'
expect "update helper's polkit action" "$contents" \
  ' \./usr/share/polkit-1/actions/com\.vornik\.demo\.install-update\.policy$'
expect "copyright" "$contents" ' \./usr/share/doc/vornik-demo/copyright$'

file_of() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"; }
desktop=$(file_of ./usr/share/applications/com.vornik.demo.desktop)
expect "desktop name" "$desktop" '^Name=Vornik Demo$'
expect "desktop comment" "$desktop" '^Comment=Vornik Demo: try the typing test$'
expect "desktop command" "$desktop" '^Exec=vornik-demo$'
expect "desktop icon" "$desktop" '^Icon=com\.vornik\.demo$'
expect "bundle mark text" "$(file_of ./usr/lib/vornik-demo/bundle-type)" '^deb$'
expect "polkit action names the helper" \
  "$(file_of ./usr/share/polkit-1/actions/com.vornik.demo.install-update.policy)" \
  '<annotate key="org\.freedesktop\.policykit\.exec\.path">/usr/lib/vornik-demo/install-update</annotate>'
file_of ./usr/share/icons/hicolor/256x256/apps/com.vornik.demo.png >"$work/icon.png"
expect "256 pixel icon" "$(file "$work/icon.png")" 'PNG image data, 256 x 256'

# Lintian: warnings are shown, errors fail the check.
lintian_out=$(lintian --allow-root --tag-display-limit 0 "$deb" 2>&1 || true)
if [[ -n $lintian_out ]]; then echo "$lintian_out"; fi
if grep -q '^E: ' <<<"$lintian_out"; then
  echo "FAIL: lintian reports errors" >&2
  failures=$((failures + 1))
fi

if ((failures)); then exit 1; fi
echo "package $(basename "$deb") checked"
