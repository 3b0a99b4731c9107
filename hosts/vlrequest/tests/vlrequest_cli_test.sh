#!/usr/bin/env bash
# vlrequest send as the demo runs it: the request goes from the machine that --machine names,
# and the service answers it in the language that the request names (ENGLISH when it names
# none), with the texts of that language's file on the server's share.
set -u
vlworld=$1 vlrequest=$2
export VL_DIST_DIR=$3
temp=$(mktemp -d)
export VL_WORLD=$temp/world
cleanup() {
    "$vlworld" service stop KSVELLORA --machine EXSRV1 >/dev/null 2>&1
    rm -rf "$temp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
east=/o=Acme/ou=East/cn=Recipients/cn=

"$vlworld" init >/dev/null && "$(dirname "$vlworld")/install-with-setup" EXSRV1 >/dev/null ||
    { echo "FAIL: setup could not install the product"; exit 1; }
share=$(find "$VL_WORLD/machines/EXSRV1" -ipath '*/ADD-INS/VLADMIN/i386' -type d)
english=$(find "$share" -maxdepth 1 -iname ENGLISH.INI)
[ -f "$english" ] || { echo "FAIL: setup installed no ENGLISH.INI"; exit 1; }

# The English file says other than the built-in texts, so that a reply shows which it came from;
# the German file is the English one with a German subject and greeting.
sed -e $'s/^SubjectProcessed=.*/SubjectProcessed=Ihre Anfrage wurde bearbeitet\r/' \
    -e $'s/^Heading=.*/Heading=Guten Tag %s,\r/' "$english" >"$share/GERMAN.INI"
sed -i $'s/^SubjectProcessed=.*/SubjectProcessed=Request processed as the English file says\r/' \
    "$english"

# --machine names the machine the request is sent from: a logon that fails there only fails it.
"$vlworld" fault add MAPILogonEx --code 0x80040111 --machine WKS1 --count 1 >/dev/null
out=$("$vlrequest" send jdoe "City=Bonn" --machine WKS1 2>&1)
[ $? -eq 1 ] && grep -qF "the request was not sent (80040111)" <<<"$out" ||
    fail "a request sent with --machine WKS1 logs on on WKS1 ($out)"
"$vlworld" fault clear >/dev/null

"$vlworld" service start KSVELLORA --machine EXSRV1 >/dev/null ||
    { echo "FAIL: the service did not start"; exit 1; }

# The newest message in the Inbox, once there are at least N.
newest_reply() {  # account, N
    local list
    for _ in $(seq 300); do
        list=$("$vlworld" mail list "$1" Inbox)
        local have; have=$(sed -n 's/.*: \([0-9]*\) messages$/\1/p' <<<"$list")
        if [ "${have:-0}" -ge "$2" ]; then
            "$vlworld" mail show "$(sed -n 's/^  #\([0-9]*\).*/\1/p' <<<"$list" | sort -n | tail -1)"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
expect_reply() {  # what, account, N, texts the reply must hold...
    local what=$1 account=$2 count=$3; shift 3
    local reply
    reply=$(newest_reply "$account" "$count") || { fail "$what: no reply reached $account"; return; }
    for text in "$@"; do
        grep -qF -- "$text" <<<"$reply" || fail "$what: the reply holds \"$text\""
    done
}

# The options in either order, as the README's demo and a user write them.
"$vlrequest" send jdoe "City=Bonn" --language GERMAN --machine WKS1 >/dev/null ||
    fail "the German request was sent"
expect_reply "GERMAN" jdoe 1 '"Ihre Anfrage wurde bearbeitet"' "Guten Tag John Doe," "City: Bonn"
"$vlrequest" send jdoe "City=Hamburg" --machine WKS1 --language GERMAN >/dev/null ||
    fail "the German request with the machine first was sent"
expect_reply "GERMAN with the machine first" jdoe 2 '"Ihre Anfrage wurde bearbeitet"' \
    "City: Hamburg"
"$vlrequest" send asmith "Office=C 1.01" --machine WKS1 >/dev/null ||
    fail "the request without a language was sent"
expect_reply "no language" asmith 1 '"Request processed as the English file says"' \
    "Dear Alice Smith," "Office: C 1.01"
"$vlworld" dir show "${east}jdoe" | grep -qF 'City: "Hamburg"' || fail "John's last change is applied"

"$vlworld" service stop KSVELLORA --machine EXSRV1 >/dev/null
[ "$failures" -eq 0 ] && echo "vlrequest sent from its machine in its language"
exit "$failures"
