#!/bin/bash
# Tests TQMapperUtils-setup.exe under Wine, in a throw-away prefix: a silent
# install (/S), CreateObject of a library class and of the DWSIM reader from
# 32- and 64-bit cscript (the reader reading a case), a silent uninstall, and
# then error 429 for both, from both bitnesses, with the files and the
# uninstall entry gone. While installed, the example stream_table.vbs writes
# the case's stream table from both bitnesses: the same CSV, a column per
# stream and a row per result that the Linux reader's dump has.
# usage: windows/tests/run-installer-tests.sh SETUP_EXE CASE.dwxmz DUMP_TOOL   (tqmapper-dwsim-dump)
set -uo pipefail
SETUP=$(realpath "${1:?usage: run-installer-tests.sh SETUP_EXE CASE}")
CASE=$(realpath "${2:?usage: run-installer-tests.sh SETUP_EXE CASE DUMP_TOOL}")
DUMP=${3:?usage: run-installer-tests.sh SETUP_EXE CASE DUMP_TOOL}
ICONV=${ICONV:-/usr/bin/iconv}
AWK=${AWK:-/usr/bin/mawk}
HERE=$(cd "$(dirname "$0")" && pwd)
W32=${W32:-/usr/lib/wine/wine} W64=${W64:-/usr/lib/wine/wine64} WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8
export WINEPREFIX=$(mktemp -d /tmp/tqmapper-installer-wine.XXXXXX)
FAILED=0
fail() { echo "FAIL: $*"; FAILED=$((FAILED + 1)); }
cleanup() {
  $WINESERVER -k 2>/dev/null; $WINESERVER -w 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
check() { # expectation bitness
  local out
  if [ "$2" = 32 ]; then
    out=$($W32 'C:\windows\syswow64\cscript.exe' //nologo 'C:\install_check.vbs' "$1" "Z:${CASE//\//\\}" 2>&1 | tr -d '\r')
  else
    out=$($W64 cscript //nologo 'C:\install_check.vbs' "$1" "Z:${CASE//\//\\}" 2>&1 | tr -d '\r')
  fi
  echo "$out" | sed 's/^/    /'
  echo "$out" | grep -q '^INSTALL-CHECK-END fails=0$' || fail "$2-bit: the classes are not $1"
}

$W32 wineboot -i >/dev/null 2>&1 || fail "wineboot"
C=$WINEPREFIX/drive_c
INSTALLED="$C/Program Files/TQMapperUtils"
cp "$SETUP" "$C/TQMapperUtils-setup.exe"
cp "$HERE/install_check.vbs" "$HERE/../examples/stream_table.vbs" "$C/"

echo "--- silent install"
$W32 'C:\TQMapperUtils-setup.exe' /S || fail "the installer exited with $?"
for f in x86/TQMapperUtils.dll x86/TQMapperDwsim.dll x64/TQMapperUtils.dll x64/TQMapperDwsim.dll uninstall.exe; do
  [ -f "$INSTALLED/$f" ] || fail "not installed: $f"
done
for b in 32 64; do echo "--- $b-bit cscript after the install"; check present $b; done

echo "--- the example stream_table.vbs, 32- and 64-bit"
for b in 32 64; do
  if [ $b = 32 ]; then W=$W32; CSCRIPT='C:\windows\syswow64\cscript.exe'; else W=$W64; CSCRIPT=cscript; fi
  $W "$CSCRIPT" //nologo 'C:\stream_table.vbs' "Z:${CASE//\//\\}" "C:\\streams$b.csv" 2>&1 | tr -d '\r' | sed 's/^/    /'
  $ICONV -f UTF-16 -t UTF-8 "$C/streams$b.csv" 2>/dev/null | tr -d '\r' > "$WINEPREFIX/streams$b.csv" || fail "no CSV from the $b-bit example"
done
cmp -s "$WINEPREFIX/streams32.csv" "$WINEPREFIX/streams64.csv" || fail "the 32- and 64-bit examples wrote different tables"
"$DUMP" "case=$CASE" > "$WINEPREFIX/dump.txt"
streams=$(grep -c '^STREAM ' "$WINEPREFIX/dump.txt")
rows=$($AWK '/^STREAM /{s=1; next} /^[A-Z]/{s=0} s && /^  R /{split(substr($0, 5), f, " [|] "); k = f[1] "!" f[4]; if (!(k in seen)) {seen[k]; n++}} END {print n}' "$WINEPREFIX/dump.txt")
header=$(head -n 1 "$WINEPREFIX/streams64.csv" | tr ',' '\n' | wc -l)
[ "$header" = $((streams + 3)) ] || fail "the table has $((header - 3)) stream columns, the case $streams streams"
[ "$(($(wc -l < "$WINEPREFIX/streams64.csv") - 1))" = "$rows" ] || fail "the table has $(($(wc -l < "$WINEPREFIX/streams64.csv") - 1)) rows, the case $rows results by name and component"

echo "--- silent uninstall"
$W32 'C:\Program Files\TQMapperUtils\uninstall.exe' /S '_?=C:\Program Files\TQMapperUtils' || fail "the uninstaller exited with $?"
# The uninstaller may still be at work when Wine hands back: wait for it to remove itself.
for i in $(seq 60); do [ -e "$INSTALLED/uninstall.exe" ] || break; sleep 1; done
[ -e "$INSTALLED" ] && fail "files are left: $(find "$INSTALLED" -type f | tr '\n' ' ')"
$W64 reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TQMapperUtils' >/dev/null 2>&1 \
  && fail "the uninstall entry is left"
for b in 32 64; do echo "--- $b-bit cscript after the uninstall"; check absent $b; done

echo "INSTALLER-TESTS failures=$FAILED"
exit $((FAILED != 0))
