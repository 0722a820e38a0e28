#!/bin/bash
# Runs the Windows tests of TQMapperUtils.dll under Wine, both bitnesses, in a
# throw-away Wine prefix: register with regsvr32, the VBScript suite (cscript),
# the early-bound client, the type-library check against the expectation that
# tqmapper-wingen printed from the member tables, the leak check, then
# unregistration (32-bit first, the 64-bit one must keep working) and a check
# that every key is gone.
# usage: windows/tests/run-tests.sh BUILD_FOLDER   (after `make windows`)
set -uo pipefail
BUILD=$(cd "${1:?usage: run-tests.sh BUILD_FOLDER}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
# Wine's programs by the paths mk/windows.mk names (it passes them).
W32=${W32:-/usr/lib/wine/wine} W64=${W64:-/usr/lib/wine/wine64} WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
OBJDUMP=${OBJDUMP:-/usr/bin/x86_64-w64-mingw32-objdump}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
# The platform's conversions follow the process locale: en-US, as the library's,
# so that the differential test compares like with like.
export LC_ALL=C.UTF-8
export WINEPREFIX=$(mktemp -d /tmp/tqmapper-wine.XXXXXX)
OUT=$WINEPREFIX.out; mkdir -p "$OUT"
FAILED=0
fail() { echo "FAIL: $*"; FAILED=$((FAILED + 1)); }
cleanup() {
  $WINESERVER -k 2>/dev/null; $WINESERVER -w 2>/dev/null
  rm -rf "$WINEPREFIX" "$OUT"
}
trap cleanup EXIT

# The identifiers come from the expectation file, itself printed from the tables.
EXPECTED=$BUILD/win32/typelib_expected.txt
LIBID=$(sed -n 's/^library [^ ]* \({[^}]*}\).*/\1/p' "$EXPECTED")
mapfile -t CLASSES < <(sed -n 's/^type [0-9]* coclass \([^ ]*\) \({[^}]*}\) .*flags=0x2 .*/\1 \2/p' "$EXPECTED")
mapfile -t INTERFACES < <(sed -n 's/^type [0-9]* dispatch [^ ]* \({[^}]*}\) .*/\1/p' "$EXPECTED")
[ ${#CLASSES[@]} = 15 ] || fail "expected 15 creatable classes in $EXPECTED, found ${#CLASSES[@]}"

# A client's output must end with its sentinel: Wine's VBScript stops silently
# on a compile error or an unhandled runtime error.
expect_end() { # output-file sentinel-regex label
  tr -d '\r' < "$1" > "$1.txt"
  grep -v "^PASS" "$1.txt" | sed "s/^/    /"; echo "    ($(grep -c "^PASS" "$1.txt") checks passed)"
  grep -Eq "$2" "$1.txt" || fail "$3 ended early or failed (no '$2')"
}
regq() { $W64 reg query "$@" >/dev/null 2>&1; }   # exit 0: the key exists
# Reads all of its input, unlike grep -q: under pipefail a writer cut off by an
# early exit would fail the check (SIGPIPE) although the text was there.
has() { grep "$@" >/dev/null; }
# Wine's reg.exe has answered a query without a key that the next query found
# (a ProgID, a Version link right after regsvr32; a ProgID after the other
# bitness was unregistered, while the script suite that then created that class
# by its ProgID passed). A check that a key is there says so on a miss and asks
# once more.
again_on_miss() {
  "$@" && return 0
  echo "    missed once, asking again: $*"
  sleep 1
  "$@"
}

echo "--- the DLLs need only the system's own DLLs"
for b in 32 64; do
  imports=$($OBJDUMP -p "$BUILD/win$b/TQMapperUtils.dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  for dll in $imports; do
    case $dll in advapi32.dll|kernel32.dll|msvcrt.dll|ole32.dll|oleaut32.dll|user32.dll) ;;
      *) fail "win$b TQMapperUtils.dll imports $dll" ;;
    esac
  done
  echo "    win$b imports: $imports"
done

echo "--- new Wine prefix $WINEPREFIX"
$W32 wineboot -i >/dev/null 2>&1 || fail "wineboot"
C=$WINEPREFIX/drive_c
mkdir -p "$C/tq32" "$C/tq64" "$C/tqtest"
for b in 32 64; do cp "$BUILD/win$b/"{TQMapperUtils.dll,early.exe,tlbcheck.exe,parity.exe,keyed_bench.exe} "$C/tq$b/"; done
cp "$HERE/suite.vbs" "$HERE/../../parity/cases.txt" "$C/tqtest/"

echo "--- regsvr32, 32-bit and 64-bit"
$W32 'C:\windows\syswow64\regsvr32.exe' /s 'C:\tq32\TQMapperUtils.dll' || fail "regsvr32 32-bit rc=$?"
$W64 regsvr32 /s 'C:\tq64\TQMapperUtils.dll' || fail "regsvr32 64-bit rc=$?"
threading_apartment() { $W64 reg query "HKCR\\CLSID\\$1\\InprocServer32" /v ThreadingModel /reg:$2 2>/dev/null | has Apartment; }
module_named() { $W64 reg query "HKCR\\CLSID\\$1\\InprocServer32" /ve /reg:$2 2>/dev/null | has -F "C:\\tq$2\\TQMapperUtils.dll"; }
progid_names() { $W64 reg query "HKCR\\TQMapperUtils380.$1\\CLSID" 2>&1 | tr -d '\r' | has -i "$2"; }
for entry in "${CLASSES[@]}"; do
  set -- $entry
  for v in 32 64; do
    again_on_miss threading_apartment "$2" $v || fail "$1: no InprocServer32 with ThreadingModel Apartment in the $v-bit view"
    again_on_miss module_named "$2" $v || fail "$1: InprocServer32 does not name the $v-bit module"
    for link in ProgID TypeLib Version; do
      again_on_miss regq "HKCR\\CLSID\\$2\\$link" /reg:$v || fail "$1: no $link link in the $v-bit view"
    done
  done
  again_on_miss progid_names "$1" "$2" || fail "$1: no ProgID"
done
for s in win32 win64; do again_on_miss regq "HKCR\\TypeLib\\$LIBID\\1.0\\409\\$s" || fail "type library $s not registered"; done
$W64 reg query "HKCR\\TypeLib\\$LIBID\\1.0\\HELPDIR" 2>/dev/null | tr -d '\r' | has -E 'REG_SZ[[:space:]]*$' \
  || fail "the type library's help directory is not empty"

for b in 32 64; do
  if [ $b = 32 ]; then W=$W32; CSCRIPT='C:\windows\syswow64\cscript.exe'; else W=$W64; CSCRIPT=cscript; fi
  echo "--- $b-bit: VBScript suite"
  $W "$CSCRIPT" //nologo 'C:\tqtest\suite.vbs' > "$OUT/vbs$b" 2>&1
  expect_end "$OUT/vbs$b" '^VBS-END fails=0$' "VBScript suite $b-bit"
  echo "--- $b-bit: early-bound client and leak check"
  $W "C:\\tq$b\\early.exe" "C:\\tq$b\\TQMapperUtils.dll" > "$OUT/early$b" 2>&1
  expect_end "$OUT/early$b" '^EARLY-END failures=0$' "early-bound client $b-bit"
  echo "--- $b-bit: type library against the member tables"
  $W "C:\\tq$b\\tlbcheck.exe" -reg "$LIBID" 1 0 0x409 > "$OUT/tlb$b" 2>&1
  tr -d '\r' < "$OUT/tlb$b" > "$OUT/tlb$b.txt"
  grep -q '^TLBCHECK-END' "$OUT/tlb$b.txt" || fail "type-library check $b-bit ended early: $(head -1 "$OUT/tlb$b.txt")"
  grep -qx "syskind=win$b" "$OUT/tlb$b.txt" || fail "type library $b-bit is not for win$b"
  grep -v -e '^syskind=' -e '^TLBCHECK-END' "$OUT/tlb$b.txt" | diff - "$EXPECTED" > "$OUT/tlbdiff$b" \
    || { fail "type library $b-bit differs from the member tables:"; head -20 "$OUT/tlbdiff$b"; }
done

echo "--- the differential test: one table of late-bound cases, the Linux dispatcher and each DLL"
"$BUILD/host/tqmapper-parity" "$HERE/../../parity/cases.txt" > "$OUT/parity-linux.txt" 2>&1
grep -q '^PARITY-END' "$OUT/parity-linux.txt" || fail "tqmapper-parity ended early: $(tail -1 "$OUT/parity-linux.txt")"
for b in 32 64; do
  if [ $b = 32 ]; then W=$W32; else W=$W64; fi
  $W "C:\\tq$b\\parity.exe" 'C:\tqtest\cases.txt' 2>&1 | tr -d '\r' > "$OUT/parity$b.txt"
  grep -q '^PARITY-END' "$OUT/parity$b.txt" || fail "parity.exe $b-bit ended early: $(tail -1 "$OUT/parity$b.txt")"
  if diff "$OUT/parity-linux.txt" "$OUT/parity$b.txt" > "$OUT/paritydiff$b"; then
    echo "    $b-bit: $(grep -c ' -> ' "$OUT/parity$b.txt") outcomes, the same as the Linux dispatcher's"
  else
    fail "the $b-bit DLL and the Linux dispatcher differ (< Linux, > Windows):"
    head -40 "$OUT/paritydiff$b"
  fi
done

echo "--- the benchmark against Scripting.Dictionary, once at its smallest size, so that it cannot rot"
for b in 32 64; do
  if [ $b = 32 ]; then W=$W32; else W=$W64; fi
  $W "C:\\tq$b\\keyed_bench.exe" --quick 2>&1 | tr -d '\r' > "$OUT/bench$b.txt"
  grep -q '^KEYED-BENCH-END' "$OUT/bench$b.txt" || { fail "keyed_bench.exe $b-bit ended early:"; tail -3 "$OUT/bench$b.txt"; }
done

echo "--- unregister 32-bit; the 64-bit registration must stay usable"
$W32 'C:\windows\syswow64\regsvr32.exe' /s /u 'C:\tq32\TQMapperUtils.dll' || fail "regsvr32 /u 32-bit rc=$?"
for entry in "${CLASSES[@]}"; do
  set -- $entry
  regq "HKCR\\CLSID\\$2" /reg:32 && fail "$1: 32-bit class key left"
  again_on_miss regq "HKCR\\CLSID\\$2\\InprocServer32" /reg:64 || fail "$1: 64-bit class key lost"
  again_on_miss regq "HKCR\\TQMapperUtils380.$1\\CLSID" || fail "$1: ProgID lost while the 64-bit server is registered"
done
regq "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win32" && fail "type library win32 left"
again_on_miss regq "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win64" || fail "type library win64 lost"
$W64 cscript //nologo 'C:\tqtest\suite.vbs' > "$OUT/vbs64b" 2>&1
tr -d '\r' < "$OUT/vbs64b" | has '^VBS-END fails=0$' || fail "VBScript suite 64-bit after the 32-bit unregistration"

echo "--- unregister 64-bit; nothing may be left"
$W64 regsvr32 /s /u 'C:\tq64\TQMapperUtils.dll' || fail "regsvr32 /u 64-bit rc=$?"
for entry in "${CLASSES[@]}"; do
  set -- $entry
  for v in 32 64; do regq "HKCR\\CLSID\\$2" /reg:$v && fail "$1: class key left in the $v-bit view"; done
  regq "HKCR\\TQMapperUtils380.$1" && fail "$1: ProgID left"
done
regq "HKCR\\TypeLib\\$LIBID" && fail "type library key left"
for iid in "${INTERFACES[@]}"; do
  for v in 32 64; do regq "HKCR\\Interface\\$iid" /reg:$v && fail "interface $iid left in the $v-bit view"; done
done

echo "--- again, the other order: unregister 64-bit first, the 32-bit registration must stay usable"
$W32 'C:\windows\syswow64\regsvr32.exe' /s 'C:\tq32\TQMapperUtils.dll' || fail "regsvr32 32-bit (again) rc=$?"
$W64 regsvr32 /s 'C:\tq64\TQMapperUtils.dll' || fail "regsvr32 64-bit (again) rc=$?"
$W64 regsvr32 /s /u 'C:\tq64\TQMapperUtils.dll' || fail "regsvr32 /u 64-bit (again) rc=$?"
$W32 'C:\windows\syswow64\cscript.exe' //nologo 'C:\tqtest\suite.vbs' > "$OUT/vbs32b" 2>&1
tr -d '\r' < "$OUT/vbs32b" | has '^VBS-END fails=0$' || fail "VBScript suite 32-bit after the 64-bit unregistration"
$W32 'C:\windows\syswow64\regsvr32.exe' /s /u 'C:\tq32\TQMapperUtils.dll' || fail "regsvr32 /u 32-bit (again) rc=$?"
regq "HKCR\\TypeLib\\$LIBID" && fail "type library key left (other order)"
for entry in "${CLASSES[@]}"; do
  set -- $entry
  for v in 32 64; do regq "HKCR\\CLSID\\$2" /reg:$v && fail "$1: class key left in the $v-bit view (other order)"; done
  regq "HKCR\\TQMapperUtils380.$1" && fail "$1: ProgID left (other order)"
done
for iid in "${INTERFACES[@]}"; do regq "HKCR\\Interface\\$iid" && fail "interface $iid left (other order)"; done

echo "WINDOWS-TESTS failures=$FAILED"
exit $((FAILED != 0))
