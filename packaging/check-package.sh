#!/usr/bin/env bash
# Checks the Debian package with dpkg-deb, its program's hardening and lintian. Given a build
# tree, it first makes the package from it (no second build) into a throw-away folder; given
# a .deb, it checks that file. It never installs the package.
#   packaging/check-package.sh <build tree> [cpack]
#   packaging/check-package.sh <package.deb>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $1 == *.deb ]]; then
  deb=$1
else
  build=$(cd "$1" && pwd)
  cpack=${2:-cpack}
  if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    exit 1
  fi
  deb=$(ls "$work"/vornik-demo_*.deb)
fi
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
for size in 32x32 48x48 128x128 256x256; do
  expect "icon $size" "$contents" " \./usr/share/icons/hicolor/$size/apps/com\.vornik\.demo\.png$"
done
expect "bundle mark" "$contents" ' \./usr/lib/vornik-demo/bundle-type$'
expect "update helper" "$contents" '^-rwxr-xr-x root/root .* \./usr/lib/vornik-demo/install-update$'
expect "update helper's polkit action" "$contents" \
  ' \./usr/share/polkit-1/actions/com\.vornik\.demo\.install-update\.policy$'
expect "copyright" "$contents" ' \./usr/share/doc/vornik-demo/copyright$'
expect "manual page" "$contents" '^-rw-r--r-- root/root .* \./usr/share/man/man1/vornik-demo\.1\.gz$'

file_of() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"; }
desktop=$(file_of ./usr/share/applications/com.vornik.demo.desktop)
expect "desktop name" "$desktop" '^Name=Vornik Demo$'
expect "desktop comment" "$desktop" '^Comment=Vornik Demo: try the typing test$'
expect "desktop command" "$desktop" '^Exec=vornik-demo$'
expect "desktop icon" "$desktop" '^Icon=com\.vornik\.demo$'
# The dock matches the window (its WM_CLASS) to this entry.
expect "desktop window class" "$desktop" '^StartupWMClass=com\.vornik\.demo$'
expect "bundle mark text" "$(file_of ./usr/lib/vornik-demo/bundle-type)" '^deb$'
expect "polkit action names the helper" \
  "$(file_of ./usr/share/polkit-1/actions/com.vornik.demo.install-update.policy)" \
  '<annotate key="org\.freedesktop\.policykit\.exec\.path">/usr/lib/vornik-demo/install-update</annotate>'
file_of ./usr/share/icons/hicolor/256x256/apps/com.vornik.demo.png >"$work/icon.png"
expect "256 pixel icon" "$(file "$work/icon.png")" 'PNG image data, 256 x 256'
file_of ./usr/share/icons/hicolor/48x48/apps/com.vornik.demo.png >"$work/icon.png"
expect "48 pixel icon" "$(file "$work/icon.png")" 'PNG image data, 48 x 48'
manual=$(file_of ./usr/share/man/man1/vornik-demo.1.gz | gzip -dc)
expect "manual page name" "$manual" '^vornik-demo \\- '
expect "manual page exit codes" "$manual" '^\.B 101$'

# Both programs as packaged (the update helper runs as root): built hardened and stripped of
# what a package does not carry.
for program in ./usr/bin/vornik-demo ./usr/lib/vornik-demo/install-update; do
  file_of "$program" >"$work/program"
  if ! "$here/check-hardening.sh" "$work/program"; then
    echo "FAIL: the packaged $program lacks hardening" >&2
    failures=$((failures + 1))
  fi
done

# Lintian: every tag it reports, also the informational ones, is shown; errors, warnings and
# the hardening, section and manual page tags fail the check.
lintian_out=$(lintian --allow-root --tag-display-limit 0 --display-info "$deb" 2>&1 || true)
if [[ -n $lintian_out ]]; then echo "$lintian_out"; fi
if grep -Eq '^(E|W): |^I: [^ ]+ (hardening-|binary-has-unneeded-section|no-manual-page)' \
  <<<"$lintian_out"; then
  echo "FAIL: lintian reports faults" >&2
  failures=$((failures + 1))
fi

if ((failures)); then exit 1; fi
echo "package $(basename "$deb") checked"
