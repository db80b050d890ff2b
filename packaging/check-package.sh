#!/usr/bin/env bash
# Checks the Debian package with dpkg-deb, its program's hardening and lintian, that its
# copyright file covers every package the front end's build bundled, that its postrm removes
# the update helper's folder on purge (installing and purging it in a throw-away root), and that
# every date it carries is SOURCE_DATE_EPOCH (else packaging/source-date-epoch.sh's), so that
# packages made from one commit are the same bytes. Given only a build tree (the test build's
# check), it makes the package from it (no second build) into a throw-away folder. Given a .deb
# made from that tree too (`make package`), it checks that file and makes the package once more
# to compare the bytes.
#   packaging/check-package.sh <build tree> [cpack] [package.deb]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build=$(cd "$1" && pwd)
cpack=${2:-cpack}
epoch=${SOURCE_DATE_EPOCH:-$("$here/source-date-epoch.sh")}
make_package() {  # make_package <folder>: prints the path of the package made there
  if ! SOURCE_DATE_EPOCH=$epoch "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$1" \
    >"$1.log" 2>&1; then
    cat "$1.log" >&2
    exit 1
  fi
  ls "$1"/vornik-demo_*.deb
}
deb=${3:-$(make_package "$work/first")}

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
  copy="$work/$(basename "$program")"
  file_of "$program" >"$copy"
  if ! "$here/check-hardening.sh" "$copy"; then
    echo "FAIL: the packaged $program lacks hardening" >&2
    failures=$((failures + 1))
  fi
done

# Reproducible: the archive's members, the entries of its control and data parts and every
# gzip header in it carry SOURCE_DATE_EPOCH (gzip: no time at all), never the time of making.
stamp=$(TZ=UTC date -d "@$epoch" '+%F %T')
offset=8 # the ar members after "!<arch>\n": a 60-byte header (time at 16, size at 48), data
size=$(stat -c %s "$deb")
while ((offset < size)); do
  header=$(dd if="$deb" bs=1 skip="$offset" count=60 status=none)
  dated=${header:16:12}
  if [[ ${dated// /} != "$epoch" ]]; then
    member=${header:0:16}
    echo "FAIL: dates: ${member%% *} is dated ${dated// /}, not $epoch" >&2
    failures=$((failures + 1))
  fi
  length=$((${header:48:10}))
  offset=$((offset + 60 + length + length % 2))
done
gzip_time() { head -c 8 | tail -c 4 | od -An -tu4 | tr -d ' '; }
for member in control.tar.gz data.tar.gz; do
  expect "gzip time of $member" "$(ar p "$deb" "$member" | gzip_time)" '^0$'
done
for part in --ctrl-tarfile --fsys-tarfile; do
  undated=$(dpkg-deb "$part" "$deb" | TZ=UTC tar -tv --full-time | grep -Fv " $stamp " || true)
  if [[ -n $undated ]]; then
    echo "FAIL: dates: entries of $part not dated $stamp:" >&2
    head -n 5 <<<"$undated" >&2
    failures=$((failures + 1))
  fi
done
while read -r compressed; do
  expect "gzip time of $compressed" "$(file_of "$compressed" | gzip_time)" '^0$'
done < <(dpkg-deb --contents "$deb" | awk '$6 ~ /\.gz$/ { print $6 }')
# With a .deb given, the same build tree must give the same bytes again.
if [[ -n ${3:-} ]]; then
  again=$(make_package "$work/again")
  if ! cmp "$deb" "$again" >&2; then
    echo "FAIL: the package made again from $build differs from $deb" >&2
    failures=$((failures + 1))
  fi
fi

# Every package whose files the front end's build bundled has its paragraph in the copyright
# file, under the path it came from.
copyright=$(file_of ./usr/share/doc/vornik-demo/copyright)
bundled_packages=$(sed -nE 's#^(.*node_modules/(@[^/]+/)?[^/]+)/.*#frontend/\1/*#p' \
  "$build/frontend/bundled-files.txt" | sort -u)
expect "bundled packages" "$bundled_packages" '^frontend/node_modules/react/\*$'
while read -r pattern; do
  if ! grep -Fxq -e "Files: $pattern" -e " $pattern" <<<"$copyright"; then
    echo "FAIL: copyright: no Files paragraph for the bundled $pattern" >&2
    failures=$((failures + 1))
  fi
done <<<"$bundled_packages"
expect "copyright of the JSON headers" "$copyright" '^Files: /usr/include/nlohmann/\*$'

# The postrm, a maintainer script (0755), removes the update helper's work folder on purge and
# only then: the package is installed into a throw-away root, the folder made, the package
# removed (the folder stays), then purged (it goes). dpkg runs the script without chroot and
# with DPKG_ROOT set, so the script must honour it to stay inside that root.
expect "postrm" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv)" '^-rwxr-xr-x root/root .* \./postrm$'
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() {
  dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root \
    --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; return 1; }
}
postrm_fault() {
  echo "FAIL: postrm: $1" >&2
  failures=$((failures + 1))
}
if ! dpkg_root --install "$deb"; then
  postrm_fault "the package does not install into a throw-away root"
else
  mkdir -p "$root/var/cache/vornik-demo/update-1"
  if ! dpkg_root --remove vornik-demo || [[ ! -d $root/var/cache/vornik-demo/update-1 ]]; then
    postrm_fault "removing the package (not purging it) must keep /var/cache/vornik-demo"
  fi
  if ! dpkg_root --purge vornik-demo || [[ -e $root/var/cache/vornik-demo ]]; then
    postrm_fault "purging the package must remove /var/cache/vornik-demo"
  fi
fi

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
