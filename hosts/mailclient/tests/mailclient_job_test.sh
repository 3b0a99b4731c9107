#!/usr/bin/env bash
# The mail client in the world's main job: John composes a request in the user form from
# "New Form...", the service applies it and answers, and his client shows the answer.
set -u
build=$1
vlworld=$build/bin/vlworld
folder=$(mktemp -d)
export VL_WORLD=$folder/world QT_QPA_PLATFORM=offscreen
trap '"$vlworld" service stop KSVELLORA --machine EXSRV1 >/dev/null 2>&1; rm -rf "$folder"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

"$vlworld" init >/dev/null || exit 1
"$build/bin/install-with-setup" EXSRV1 --permissions 111110111111111111111111111111 >/dev/null || exit 1
"$vlworld" service start KSVELLORA --machine EXSRV1 >/dev/null || exit 1
for _ in $(seq 100); do "$vlworld" forms list | grep -q IPM.VLUFormEast && break; sleep 0.1; done

cat >"$folder/client.vlui" <<SCRIPT
dialog "Mail - John Doe"
  click 1004
  click IDCANCEL
  wait
dialog "New Form"
  choose 1201 "Request For Property Changes (East)"
  click IDOK
SCRIPT
cat >"$folder/form.vlui" <<SCRIPT
dialog 136
  set 3002 "New York"
  screenshot "$folder/form.png"
  click IDOK
messagebox "Form sent successfully." * * * IDOK
SCRIPT
VL_UI_SCRIPT=$folder/client.vlui VL_UI_FORM_SCRIPTS=$folder/form.vlui \
    "$vlworld" run WKS1 --as jdoe -- "$build/bin/mailclient" Mail >"$folder/client.log" 2>&1 ||
    fail "the client run ended with an error"
grep "vl-ui:" "$folder/client.log" && fail "the client or the form did not run as scripted"
[ -s "$folder/form.png" ] || fail "no screenshot of the form"

for _ in $(seq 100); do
    "$vlworld" mail list jdoe Inbox | grep -q "Request for changes processed" && break; sleep 0.1
done
"$vlworld" dir show /o=Acme/ou=East/cn=Recipients/cn=jdoe | grep -q 'City: "New York"' ||
    fail "the change was not applied"

cat >"$folder/reply.vlui" <<SCRIPT
dialog "Mail - John Doe"
  expect-text 1005 "1 messages, 1 unread"
  click 1003
  click IDCANCEL
dialog "Request for changes processed"
  screenshot "$folder/reply.png"
  click IDCANCEL
SCRIPT
VL_UI_SCRIPT=$folder/reply.vlui "$vlworld" run WKS1 --as jdoe -- "$build/bin/mailclient" Mail \
    >"$folder/reply.log" 2>&1 || fail "the second client run ended with an error"
grep "vl-ui:" "$folder/reply.log" && fail "the reply was not shown as scripted"
[ -s "$folder/reply.png" ] || fail "no screenshot of the reply"
exit $((failures > 0))
