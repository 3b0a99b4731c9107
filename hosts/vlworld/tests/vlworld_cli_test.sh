#!/usr/bin/env bash
# vlworld as users run it: init, show, faults, run, distribute, and clear errors with non-zero
# exits.
set -u
vlworld=$1 distribution=$2
export VL_WORLD=$(mktemp -d)/world
trap 'rm -rf "$(dirname "$VL_WORLD")"' EXIT
failures=0
check() {  # description, expected exit, expected text, command...
    local what=$1 code=$2 text=$3; shift 3
    local out; out=$("$@" 2>&1); local rc=$?
    if [ "$rc" != "$code" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL: $what (exit $rc, wanted $code; looked for \"$text\")"; echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}
check "show without a world says how to make one" 1 "vlworld init" "$vlworld" show
check "init creates the default world" 0 "Created the default world" "$vlworld" init
check "init refuses to replace a world" 1 "--force" "$vlworld" init
check "init --force replaces it" 0 "Created" "$vlworld" init --force
check "show lists the servers" 0 "EXSRV1  Windows NT, messaging, Exchange server of site East" "$vlworld" show machines
check "show lists the ADD-INS share" 0 '\\EXSRV2\ADD-INS = C:\exchsrvr\ADD-INS' "$vlworld" show machines
check "show lists accounts" 0 "ACME\\jdoe  (John Doe)" "$vlworld" show accounts
check "show lists files per machine" 0 "WKS95  C:\\WINDOWS\\SYSTEM\\MAPI32.DLL" "$vlworld" show files --machine wks95
check "an unknown section is refused" 2 "no section" "$vlworld" show nothing
check "fault add describes the rule" 0 "CopyFile on the first 2 calls fails with 53" "$vlworld" fault add CopyFile --code 53 --machine EXSRV2 --count 2
check "fault list shows it" 0 "#1 on EXSRV2: CopyFile" "$vlworld" fault list
check "a bad code is refused" 2 "is not a code" "$vlworld" fault add CopyFile --code nope
check "fault clear" 0 "Cleared" "$vlworld" fault clear
check "run passes the exit code" 3 "" "$vlworld" run EXSRV1 -- /bin/sh -c 'exit 3'
check "run runs on the machine as its account" 0 "EXSRV1 ACME\\ExchSvc" "$vlworld" run EXSRV1 -- /bin/sh -c 'echo $VL_MACHINE $VL_USER'
check "run --as another account" 0 "ACME\\jdoe" "$vlworld" run WKS1 --as jdoe -- /bin/sh -c 'echo $VL_USER'
check "run on an unknown machine" 1 "no machine NOSUCH" "$vlworld" run NOSUCH -- /bin/true
check "run of a missing Windows program" 1 "There is no program" "$vlworld" run EXSRV1 -- 'C:\nothing.exe'
jdoe=/o=Acme/ou=East/cn=Recipients/cn=jdoe
check "show lists the directory's recipients" 0 "John Doe  $jdoe  (Mailbox)" "$vlworld" show directory
check "dir show lists attributes with the manager and reports" 0 'Direct reports: "/o=Acme/ou=East/cn=Recipients/cn=jdoe"' "$vlworld" dir show /o=acme/ou=east/cn=recipients/cn=ASMITH
check "dir set changes an attribute" 0 "Set City" "$vlworld" dir set "$jdoe" City "New York"
check "the change is there" 0 'City: "New York"' "$vlworld" dir show "$jdoe"
check "~DEL clears it" 0 "Set City" "$vlworld" dir set "$jdoe" City "~DEL"
check "a manager must exist" 1 "refused" "$vlworld" dir set "$jdoe" Manager /o=Acme/ou=East/cn=Recipients/cn=nobody
check "a missing object" 1 "no directory object" "$vlworld" dir show /o=Acme/ou=Nowhere
check "DAPI's message library is on the servers" 0 'EXSRV2  C:\WINNT\system32\DAPI.DLL' "$vlworld" show files --machine EXSRV2
alice=/o=Acme/ou=East/cn=Recipients/cn=asmith
check "mail send as one user" 0 "Sent \"Hello Alice\"" "$vlworld" mail send --as jdoe --to "$alice" --subject "Hello Alice" --body "See you."
check "it arrives with the true sender" 0 "from John Doe <$jdoe>  \"Hello Alice\"" "$vlworld" mail list asmith Inbox
check "the sender keeps a copy in Sent Items" 0 "Sent Items  1 messages" "$vlworld" mail list ACME\\jdoe
watch_out=$(mktemp)
"$vlworld" mail watch asmith --count 1 --timeout 20 >"$watch_out" 2>&1 &
watcher=$!
for _ in $(seq 100); do grep -q Watching "$watch_out" && break; sleep 0.1; done
"$vlworld" mail send --as bwong --to "$alice" --subject "Watched" >/dev/null
if wait $watcher && grep -q "New mail: IPM.Note" "$watch_out"; then :; else
    echo "FAIL: another process is notified of new mail"; sed 's/^/    /' "$watch_out"; failures=$((failures + 1)); fi
rm -f "$watch_out"
check "mail show lists properties and recipients" 0 "Recipient 1:" "$vlworld" mail show 2
check "mail to an unknown account" 1 "" "$vlworld" mail list nobody
check "the servers run the Exchange services" 0 "MSExchangeIS  RUNNING" "$vlworld" service status --machine EXSRV1
check "a missing service" 1 "does not exist" "$vlworld" service status NOSUCH --machine EXSRV1
check "show lists the registry" 0 "Registry:" "$vlworld" show registry
check "each mail user has a profile on the user workstations" 0 'WKS95  HKEY_USERS\ACME/bwong\Software\Microsoft\Windows NT\CurrentVersion\Windows Messaging Subsystem\Profiles\Mail\Mailbox' "$vlworld" show registry
check "show lists event logs" 0 "Event logs:" "$vlworld" show events
check "the forms library starts empty" 0 "Organization forms library: 0 forms" "$vlworld" forms list
check "distribute puts the distribution on ADMIN1" 0 "into C:\\VLSETUP on ADMIN1" \
    "$vlworld" distribute --from "$distribution"
check "with setup and its file list" 0 'ADMIN1  C:\VLSETUP\Files.dat' "$vlworld" show files --machine ADMIN1
check "a second distribute replaces the first" 0 "Put the distribution" \
    "$vlworld" distribute --from "$distribution"
[ -x "$(find "$VL_WORLD/machines/ADMIN1" -ipath '*/VLSETUP/VELLORA.EXE')" ] ||
    { echo "FAIL: the service program on ADMIN1 keeps its mode"; failures=$((failures + 1)); }
check "a folder without a file list is no distribution" 1 "no Files.dat" \
    "$vlworld" distribute --from "$(dirname "$VL_WORLD")"
check "an unknown command" 2 "unknown command" "$vlworld" frobnicate
[ "$failures" -eq 0 ] && echo "all vlworld checks passed"
exit "$failures"
