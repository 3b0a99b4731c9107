#!/usr/bin/env bash
# The administrator's demo run and checked: remote configuration's record taken by the running
# service (event 107) and followed by the next request, the language manager's German text on
# both servers and in the reply to the German mail client, and the screenshots.
set -u
source_dir=$1 build=$2
folder=$(mktemp -d)
export VL_WORLD=$folder/world VL_DEMO_SCREENSHOTS=$folder/screenshots QT_QPA_PLATFORM=offscreen
trap 'rm -rf "$folder"' EXIT
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
out=$("$source_dir/scripts/demo-admin" "$build" 2>&1) || {
    echo "$out"
    fail "the demo ended with an error"
}
expect() { # description, text that the demo's output must hold
    [[ $out == *"$2"* ]] || fail "$1 (no \"$2\")"
}
expect "remote configuration ends as it says" "VLRemote.exe ended with status 0"
grep -qE "^  EXSRV1  #[0-9]+ Information KSVELLORA 107: The Vellora configuration has changed" \
    <<<"$out" || fail "the running service on EXSRV1 does not take the new record"
grep -A1 "Inbox of /o=Acme/ou=East/cn=Recipients/cn=asmith: 1 messages" <<<"$out" |
    grep -q 'IPM.VLAFormEast .*"Authorize changes for John Doe"' ||
    fail "the next request does not go to the configured authorizer"
expect "the requester is told it waits for authorization" '"Request for changes received"'
grep -q 'Office: "C 3.01"' <<<"$out" && fail "the office was written without authorization"
expect "the language manager saved on both servers" "VLTEXTS.EXE ended with status 0"
for server in EXSRV1 EXSRV2; do
    expect "the German text is on $server" "$server GERMAN.INI: SubjectReceived=Änderungswunsch eingegangen"
done
expect "the German client's reply has the new text" '"Änderungswunsch eingegangen"'
grep -A1 "== The administrator program on ADMIN1" <<<"$out" |
    grep -qE "EXSRV1  #[0-9]+ Information KSVELLORA 107:" ||
    fail "the running service on EXSRV1 does not take the Options page's record"
expect "the language manager started from the Options page saved" \
    "EXSRV1 ENGLISH.INI: SubjectReceived=Your change request has arrived"
expect "the Options page's rule refuses a phone change" \
    "Business: 555-0199 (Property not allowed to be changed)"
expect "the services stopped" "KSVELLORA 104: The Vellora service shutdown successfully."
for shot in 01-remote-sites 02-remote-authorizer 03-remote-settings 04-remote-configuring \
    05-request-east 06-texts-property-fields 07-texts-common 08-texts-change-form \
    09-texts-validation-form 10-texts-confirmation-messages 11-preview-change-form \
    12-preview-validation-form 13-mail-jdoe 14-reply-german 15-admin-tree 16-admin-options \
    17-admin-waiting 18-texts-from-options; do
    [ "$(head -c 8 "$VL_DEMO_SCREENSHOTS/$shot.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
        89504e470d0a1a0a ] || fail "no screenshot $shot.png"
    grep -qx "$shot.png" <<<"$out" || fail "the demo does not list $shot.png"
done
[ "$failures" -eq 0 ] && echo "the administrator's job did what it should"
exit "$failures"
