#!/usr/bin/env bash
# Checks a program for the hardening that Debian's own packages get (the flags of
# dpkg-buildflags with hardening=+all), read from the file itself in the manner of devscripts'
# hardening-check, and for sections a package should not carry. Prints one line per property
# and fails when one is missing.
#   packaging/check-hardening.sh <program>...
set -euo pipefail
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# report <property> <found: 0 or 1> <how it shows>
report() {
  if (($2)); then
    echo " $1: yes"
  else
    echo " $1: no, $3"
    failures=$((failures + 1))
  fi
}
has() { grep -Eq -- "$1" <<<"$2" && echo 1 || echo 0; }

for program in "$@"; do
  echo "$program:"
  header=$(readelf --file-header --wide "$program")
  dynamic=$(readelf --dynamic --wide "$program")
  imports=$(readelf --dyn-syms --wide "$program" | awk '$7 == "UND" { print $8 }')
  sections=$(readelf --section-headers --wide "$program")

  # A position-independent executable is a shared object that the loader marks as PIE.
  report "Position Independent Executable" \
    "$(($(has 'Type: +DYN' "$header") && $(has 'FLAGS_1.*PIE' "$dynamic")))" \
    "not loaded at a random address (-fPIE -pie)"
  report "Stack protected" "$(has '^__stack_chk_fail(@|$)' "$imports")" \
    "no call of __stack_chk_fail (-fstack-protector-strong)"
  report "Fortify Source functions" \
    "$(grep -v '^__stack_chk' <<<"$imports" | grep -Eq '^__[a-z0-9_]+_chk(@|$)' && echo 1 || echo 0)" \
    "no checked libc call such as __fprintf_chk (-D_FORTIFY_SOURCE=2 with -O2)"
  report "Read-only relocations" "$(has 'GNU_RELRO' "$(readelf --program-headers --wide "$program")")" \
    "no GNU_RELRO segment (-Wl,-z,relro)"
  report "Immediate binding" "$(has '\((FLAGS|FLAGS_1)\).*(BIND_NOW| NOW)' "$dynamic")" \
    "symbols are bound lazily (-Wl,-z,now)"

  if grep -q 'Machine: .*X86-64' <<<"$header"; then
    objdump --disassemble --section=.text --no-show-raw-insn "$program" >"$work/text"
    # Built with -fcf-protection, every function that may be called from elsewhere starts with
    # endbr64: of the functions the program calls directly, most do (two thirds here; static
    # ones need not), and without the flag none. The linker's IBT property note cannot show it:
    # Debian 12's own start files lack it, so no program there carries the note.
    read -r marked called < <(awk -F'\t' '
      /^ *[0-9a-f]+:\t/ {
        address = $1; sub(/^ */, "", address); sub(/:$/, "", address)
        if ($2 ~ /^endbr64/) entry[address] = 1
        if (split($2, call, / +/) >= 2 && call[1] == "call" && call[2] ~ /^[0-9a-f]+$/ && $2 !~ /@plt>/)
          target[call[2]] = 1
      }
      END { for (t in target) { called++; if (t in entry) marked++ } print marked + 0, called + 0 }
    ' "$work/text")
    report "Control flow protection" "$((called > 0 && marked * 4 >= called))" \
      "$marked of $called called functions start with endbr64 (-fcf-protection)"
    # A frame larger than a page is entered by touching each page of it on the way down: a
    # protected program probes (or $0x0,(%rsp)) and lowers the stack a page at a time, so it
    # never lowers it by more than a page in one step. A program without such frames passes.
    probed=$(grep -Eq 'or[q]?\s+\$0x0,\(%rsp\)' "$work/text" && echo 1 || echo 0)
    unprobed=$(grep -Eq 'sub\s+\$0x([1-9a-f][0-9a-f]{3}|[0-9a-f]{5,}),%rsp' "$work/text" &&
      ! grep -Eq 'sub\s+\$0x1000,%rsp' "$work/text" && echo 1 || echo 0)
    report "Stack clash protection" "$((probed || !unprobed))" \
      "no stack probes in large frames (-fstack-clash-protection)"
  fi

  report "No .comment or .note section" \
    "$(has '\] \.(comment|note) ' "$sections" | tr 01 10)" \
    "unneeded sections (strip --remove-section=.comment --remove-section=.note)"
done

if ((failures)); then
  echo "$failures hardening properties missing" >&2
  exit 1
fi
