#!/usr/bin/env bash
# The main job as the README's demo runs it, checked: VELLORA.EXE under the service control
# manager applies, refuses and authorizes requests; then an answer from someone who is not the
# current authorizer is forwarded to the current one instead of being applied.
set -u
source_dir=$1 build=$2
export VL_WORLD=$(mktemp -d)/world
trap 'rm -rf "$(dirname "$VL_WORLD")"' EXIT
vlworld=$build/bin/vlworld vlrequest=$build/bin/vlrequest
out=$("$source_dir/scripts/demo" "$build" 2>&1)
failures=0
expect() {  # description, text that the demo's output must hold
    grep -qF -- "$2" <<<"$out" || { echo "FAIL: $1 (no \"$2\")"; failures=$((failures + 1)); }
}
expect "both servers publish both forms" "Organization forms library: 4 forms"
expect "John's change is applied at once" 'City: "New York"'
expect "Alice's title stays" 'Title: "Team Lead"'
expect "the forbidden property is named in her reply" "Title: Chief Everything (Property not allowed to be changed)"
expect "Bob is told his request was received" "Request for changes received"
expect "the manager's accepted change is applied" 'Department: "Treasury"'
expect "the rejected change is named in Bob's reply" "Pager: 555-0299 (Change was rejected by Carla Meyer)"
expect "the commit is confirmed" "The changes were committed successfully."
expect "the services started" "KSVELLORA 100: The Vellora service started successfully."
expect "the services stopped" "KSVELLORA 104: The Vellora service shutdown successfully."
expect "the forms go with the services" "Organization forms library: 0 forms"

count() { "$vlworld" mail list "$1" Inbox | sed -n 's/.*: \([0-9]*\) messages$/\1/p'; }
wait_count() {
    for _ in $(seq 300); do [ "$(count "$1")" -ge "$2" ] && return 0; sleep 0.1; done
    return 1
}
"$vlworld" service start KSVELLORA --machine EXSRV2 >/dev/null
carla=$(count cmeyer)
"$vlrequest" send bwong "Title=Lead Analyst" --machine WKS1 >/dev/null
wait_count cmeyer $((carla + 1)) || { echo "FAIL: no authorization form reached the manager"; failures=$((failures + 1)); }
# Alice answers the form that reached Carla: she is not the current authorizer.
"$vlrequest" answer asmith --form-of cmeyer --machine WKS1 >/dev/null
if wait_count cmeyer $((carla + 2)); then :; else
    echo "FAIL: an answer from someone else is forwarded to the current authorizer"; failures=$((failures + 1)); fi
"$vlworld" dir show /o=Acme/ou=West/cn=Recipients/cn=bwong | grep -qF 'Title: "Analyst"' ||
    { echo "FAIL: the forwarded answer changed nothing"; failures=$((failures + 1)); }
"$vlworld" service stop KSVELLORA --machine EXSRV2 >/dev/null
[ "$failures" -eq 0 ] && echo "the main job did what it should"
exit "$failures"
