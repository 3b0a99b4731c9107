#!/usr/bin/env bash
# The administrator program with the product's own extension, on the product as
# setup installs it on both servers: East's mailbox agent opens with its Options page, a new
# reminder interval is applied, the settings record holds it and East's running service reports
# event 107; then West's agent is edited in the same run, on its own server.
set -u
build=$1
shots=$2
vlworld=$build/bin/vlworld
folder=$(mktemp -d)
mkdir -p "$shots"
rm -f "$shots"/*.png
export VL_WORLD=$folder/world VL_DIST_DIR=$build/dist QT_QPA_PLATFORM=offscreen
trap '"$vlworld" service stop KSVELLORA --machine EXSRV1 >/dev/null 2>&1; rm -rf "$folder"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
agent=/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA
westAgent=/o=Acme/ou=West/cn=Recipients/cn=KSVELLORA
events107() { "$vlworld" show events --machine EXSRV1 2>/dev/null | grep -c "KSVELLORA 107:"; }

"$vlworld" init >/dev/null || exit 1
for server in EXSRV1 EXSRV2; do
    "$build/bin/install-with-setup" "$server" >/dev/null || exit 1
done
"$vlworld" service start KSVELLORA --machine EXSRV1 >/dev/null || exit 1
for _ in $(seq 100); do "$vlworld" forms list | grep -q IPM.VLUFormEast && break; sleep 0.1; done
before=$(events107)

cat >"$folder/admin.vlui" <<SCRIPT
dialog "Directory Administrator"
  choose 1001 "Acme/East/Recipients/KSVELLORA"
  click 1002
  choose 1001 "Acme/West/Recipients/KSVELLORA"
  click 1002
  click 2
dialog "Select a language"
  click 1
dialog "Select a language"
  click 1
dialog "KS Vellora (East) Properties"
  tab 0x3020 1
  expect-text 1001 "KS Vellora (East)"
  set 1046 "14"
  expect-enabled 0x3021 1
  screenshot "$shots/admin-options.png"
  apply
  expect-enabled 0x3021 0
  click 1
dialog "KS Vellora (West) Properties"
  tab 0x3020 1
  expect-text 1001 "KS Vellora (West)"
  expect-text 1046 "0"
  set 1046 "21"
  click 1
SCRIPT
VL_UI_SCRIPT=$folder/admin.vlui timeout 120 "$vlworld" run ADMIN1 --as Administrator -- \
    "$build/bin/dsadmin" "MS Exchange Settings" >"$folder/admin.log" 2>&1 ||
    { cat "$folder/admin.log"; fail "the administrator program ended with an error"; }
grep -q "vl-ui:" "$folder/admin.log" && cat "$folder/admin.log" &&
    fail "the administrator program did not run as scripted"

# Value 7 of the record, the reminder days, as its 16-byte record holds it: tag 0x68070003.
"$vlworld" dir show "$agent" | grep "Extension-Data" | grep -q "03000768000000000e000000" ||
    fail "the settings record does not hold the reminder interval 14"
# The second site's agent, edited after the first, on its own server.
"$vlworld" dir show "$westAgent" | grep "Extension-Data" | grep -q "030007680000000015000000" ||
    fail "West's settings record does not hold the reminder interval 21"
for _ in $(seq 450); do [ "$(events107)" -gt "$before" ] && break; sleep 0.2; done
[ "$(events107)" -gt "$before" ] || fail "the service did not report event 107"
[ -s "$shots/admin-options.png" ] || fail "no screenshot of the Options page"

[ "$failures" -eq 0 ] && echo "administrator program with the product's extension: passed"
exit "$failures"
