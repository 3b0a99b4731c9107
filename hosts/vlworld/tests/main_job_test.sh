#!/usr/bin/env bash
# The main job as the README's demo runs it, checked: the product installed by VLSetup.exe on
# ADMIN1 from the distribution, through its wizard pages; the users' requests composed in the real
# request form from their mail clients, VELLORA.EXE under the service control manager applying
# and authorizing them, the manager's answer from the real authorization form; then an answer
# from someone who is not the current authorizer is forwarded to the current one instead of
# being applied.
set -u
source_dir=$1 build=$2
folder=$(mktemp -d)
export VL_WORLD=$folder/world VL_DEMO_SCREENSHOTS=$folder/screenshots QT_QPA_PLATFORM=offscreen
trap 'rm -rf "$folder"' EXIT
vlworld=$build/bin/vlworld vlrequest=$build/bin/vlrequest
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
out=$("$source_dir/scripts/demo" "$build" 2>&1) || { echo "$out"; fail "the demo ended with an error"; }
expect() {  # description, text that the demo's output must hold
    [[ $out == *"$2"* ]] || fail "$1 (no \"$2\")"
}
expect "both servers publish both forms" "Organization forms library: 4 forms"
expect "the distribution is put on ADMIN1" "into C:\\VLSETUP on ADMIN1"
expect "setup created the service on both servers" \
    $'  EXSRV1  KSVELLORA  STOPPED  "KS Vellora"  as ACME\\ExchSvc\n  EXSRV2  KSVELLORA'
expect "John's city is applied at once" 'City: "New York"'
expect "John's mobile number is applied at once" 'Mobile number: "555-0124"'
expect "John's reply names both changes" $'City: New York\nMobile: 555-0124'
expect "Bob is told his request was received" "Request for changes received"
expect "the authorization form reached the manager" "IPM.VLAFormWest"
expect "the manager's accepted change is applied" 'Department: "Treasury"'
expect "the rejected change is named in Bob's reply" "Pager: 555-0299 (Change was rejected by Carla Meyer)"
expect "the manager's comment reaches Bob" $'The following comments were entered:\nPager numbers come from IT.'
expect "the commit is confirmed" "The changes were committed successfully."
expect "the answered form leaves the manager's Inbox" "Inbox of /o=Acme/ou=East/cn=Recipients/cn=cmeyer: 0 messages"
expect "the services started" "KSVELLORA 100: The Vellora service started successfully."
expect "the services stopped" "KSVELLORA 104: The Vellora service shutdown successfully."
expect "the forms go with the services" "Organization forms library: 0 forms"
expect "the demo says where its screenshots are" "in $VL_DEMO_SCREENSHOTS"
grep -q 'Pager number: ' <<<"$out" && fail "the rejected pager was written"
expect "the extension is registered on WKS1" \
    'registration: Kestrane Vellora = REG_SZ "4.0;C:\WINNT\system32\VLClient.dll;1;01;1"'
expect "the command records John's verification" "/o=Acme/ou=East/cn=Recipients/cn=jdoe = REG_DWORD"
expect "removal with the client running deletes the registration only" \
    $'registration: none, deleted before the library\n  WKS1  C:\\WINNT\\system32\\VLClient.dll'
expect "removal after the client ended removes the extension" \
    'The registration "Kestrane Vellora" is gone from WKS1'
for shot in 01-setup-site-mode 02-setup-site-list 03-setup-service-account \
    04-setup-title-advanced 05-setup-settings-east 06-setup-installing 07-setup-site-server \
    08-setup-select-authorizer 09-setup-settings-west 10-reminder-jdoe 11-mail-jdoe \
    12-request-general 13-request-phone-numbers 14-request-custom 15-request-organization \
    16-remove-close-client 17-request-west-general 18-request-west-phone-numbers \
    19-mail-cmeyer 20-authorization-comments 21-authorization 22-mail-bwong 23-reply-bwong; do
    [ "$(head -c 8 "$VL_DEMO_SCREENSHOTS/$shot.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
        89504e470d0a1a0a ] || fail "no screenshot $shot.png"
    grep -qx "$shot.png" <<<"$out" || fail "the demo does not list $shot.png"
done

count() { "$vlworld" mail list "$1" Inbox | sed -n 's/.*: \([0-9]*\) messages$/\1/p'; }
wait_count() {
    local deadline=$((SECONDS + 60))
    until [ "$(count "$1")" -ge "$2" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
"$vlworld" service start KSVELLORA --machine EXSRV2 >/dev/null
carla=$(count cmeyer)
"$vlrequest" send bwong "Title=Lead Analyst" --machine WKS1 >/dev/null
wait_count cmeyer $((carla + 1)) || fail "no authorization form reached the manager"
# Alice answers the form that reached Carla: she is not the current authorizer.
"$vlrequest" answer asmith --form-of cmeyer --machine WKS1 >/dev/null
wait_count cmeyer $((carla + 2)) ||
    fail "an answer from someone else is forwarded to the current authorizer"
"$vlworld" dir show /o=Acme/ou=West/cn=Recipients/cn=bwong | grep -qF 'Title: "Analyst"' ||
    fail "the forwarded answer changed nothing"
"$vlworld" service stop KSVELLORA --machine EXSRV2 >/dev/null
[ "$failures" -eq 0 ] && echo "the main job did what it should"
exit "$failures"
