#!/usr/bin/env bash
# vlworld provision as users run it: what one server holds afterwards, a second run that replaces
# the first, the settings options, and clear failures with non-zero exits.
set -u
vlworld=$1
dist=$2
bin=$(dirname "$vlworld")
temp=$(mktemp -d)
export VL_WORLD=$temp/world
cleanup() {
    for server in EXSRV1 EXSRV2; do
        "$vlworld" service stop KSVELLORA --machine $server >/dev/null 2>&1
    done
    rm -rf "$temp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() {  # description, expected exit, expected text, command...
    local what=$1 code=$2 text=$3; shift 3
    local out; out=$("$@" 2>&1); local rc=$?
    if [ "$rc" != "$code" ] || ! grep -qF -- "$text" <<<"$out"; then
        fail "$what (exit $rc, wanted $code; looked for \"$text\")"; echo "$out" | sed 's/^/    /'
    fi
}
holds() {  # what, text, then each part the text must hold
    local what=$1 text=$2; shift 2
    for part in "$@"; do
        grep -qF -- "$part" <<<"$text" || fail "$what holds $part"
    done
}
# The product folder of a server's share in the world's tree.
folder() { find "$VL_WORLD/machines/$1" -ipath '*/ADD-INS/VLADMIN/i386' -type d; }
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# One value record of the settings record: tag, alignment word, 8 bytes of value.
flag_on() { echo "${1}000000000100000000000000"; }
flag_off() { echo "${1}000000000000000000000000"; }

east=/o=Acme/ou=East
agent=$east/cn=Recipients/cn=KSVELLORA
status() { "$vlworld" service status KSVELLORA --machine "$1"; }
"$vlworld" init >/dev/null || fail "init"
check "provision installs on the server" 0 "Installed on EXSRV1" "$vlworld" provision EXSRV1

files=$("$vlworld" show files --machine EXSRV1)
for name in VELLORA.EXE VLUForm.exe VLAForm.exe Vluform.hlp Vlaform.hlp Form.ico FormSm.ico \
            ENGLISH.INI UserLists.INI Vellora.dat; do
    holds "the share" "$files" "C:\\exchsrvr\\ADD-INS\\VLADMIN\\i386\\$name  ("
done
share=$(folder EXSRV1)
[ -d "$share/doc" ] || fail "the product folder has its doc folder"
[ "$(cat "$share/Vellora.dat")" = "$east" ] || fail "the site file holds the site's DN, no line end"
cmp -s "$share/Form.ico" "$dist/Form.ico" || fail "the icon is the build's"
cmp -s "$share/VLUForm.exe" "$dist/VLUForm.exe" || fail "the user form is the build's"
cmp -s "$share/VLAForm.exe" "$dist/VLAForm.exe" || fail "the authorizer form is the build's"
english=$(tr -d '\r' <"$share/ENGLISH.INI")
for line in "UserFormDisplay=Request For Property Changes" "[REPLY MESSAGE]" \
            "SubjectProcessed=Request for changes processed" "[Direct Reports]" \
            'CustomAttribute1="Custom Attribute 1"' 'CustomAttribute10="Custom Attribute 10"'; do
    grep -qxF -- "$line" <<<"$english" || fail "the English file holds $line"
done
lists=$(tr -d '\r' <"$share/UserLists.INI")
grep -qxF "[Custom 10]" <<<"$lists" || fail "the user lists name the slots"

# The section VLDATA: its name, signature, version 1 and nine values, then setup's defaults.
record_start=$(hex VLDATA | sed 's/../&00/g')0000101010100100000009000000
holds "the agent" "$("$vlworld" dir show $agent)" "Extension-Data: \"$record_start" \
    "$(hex 111111111111111111111111111111)00" "$(flag_off 0b000168)" "$(flag_off 0b000568)" \
    "$(flag_on 0b000868)" 'Obj-Users: "ACME\ExchSvc"' 'Computer-Name: "EXSRV1"' \
    'Extension-Name: "VLADMIN"' 'Display Name: "KS Vellora (East)"'
check "the administrator extension has version 3.0" 0 'File-Version: "0000000000000300"' \
    "$vlworld" dir show "$east/cn=Configuration/cn=Add-Ins/cn=VLADMIN:i386"
check "the service is installed and stopped" 0 'KSVELLORA  STOPPED  "KS Vellora"  as ACME\ExchSvc' \
    status EXSRV1
holds "the registry" "$("$vlworld" show registry --machine EXSRV1)" \
    'Services\KSVELLORA\Parameters' 'CommonName = REG_SZ "/cn=Recipients/cn=KSVELLORA"' \
    'HomeDSA = REG_SZ "EXSRV1"' 'ObjectGUID = REG_SZ "75BB4220-E40A-11ce-A2C9-00AA0040E865"' \
    'ProductGUID = REG_SZ "A52E7D10-6B3C-4F91-8E24-90D1C5B7F036"' "SiteDN = REG_SZ \"$east\"" \
    'EventLog\Application\KSVELLORA' \
    'EventMessageFile = REG_SZ "\\EXSRV1\ADD-INS\VLADMIN\i386\VELLORA.EXE"' \
    'UninstallString = REG_SZ "\\EXSRV1\ADD-INS\VLADMIN\i386\Uninst.exe"'

check "a second provision replaces the first" 0 "Mailbox agent KSVELLORA: removed the earlier one" \
    "$vlworld" provision exsrv1
check "it replaced the service too" 0 'KSVELLORA  STOPPED' status EXSRV1

# A built service program is copied, runs, and is stopped by the next provision.
if [ -x "$bin/service_frame_test_service" ]; then
    built=$temp/setup
    mkdir "$built" && cp "$dist"/* "$built"/
    cp "$bin/service_frame_test_service" "$built/VELLORA.EXE"
    check "a built program is no stand-in" 0 "stand-ins: ENGLISH.INI" \
        "$vlworld" provision EXSRV1 --from "$built"
    cmp -s "$share/VELLORA.EXE" "$built/VELLORA.EXE" || fail "the service program is the built one"
    check "the provisioned service starts" 0 "Started KSVELLORA" \
        "$vlworld" service start KSVELLORA --machine EXSRV1
    check "provision stops a running service before it replaces it" 0 \
        "stopped and removed the earlier one" "$vlworld" provision EXSRV1 --from "$built"
    check "and leaves the new one stopped" 0 'KSVELLORA  STOPPED' status EXSRV1
else
    fail "service_frame_test_service is not built beside vlworld"
fi

# The settings options, on the other site's server.
west=/o=Acme/ou=West
carla=$east/cn=Recipients/cn=cmeyer
permissions=000001111122222000111222000120
check "provision with settings" 0 "Installed on EXSRV2" "$vlworld" provision EXSRV2 \
    --permissions $permissions --authorizer $carla --manager-authorizes --reminder 30 \
    --hide-forms --account 'ACME\Administrator' --password admin
[ "$(cat "$(folder EXSRV2)/Vellora.dat")" = "$west" ] || fail "the West site file names West"
holds "the West agent" "$("$vlworld" dir show $west/cn=Recipients/cn=KSVELLORA)" \
    "$(hex $permissions)00" "$(hex 'Carla Meyer')00" "$(hex "$carla")00" "$(hex EX)00" \
    "$(flag_on 0b000168)" "$(flag_on 0b000568)" "$(flag_on 0b000668)" \
    03000768000000001e00000000000000 'Obj-Users: "ACME\Administrator"' \
    'Display Name: "KS Vellora (West)"'
check "the service runs as the given account" 0 'as ACME\Administrator' status EXSRV2

# Failures.
check "an unknown server" 1 "Could not access the computer: NOSUCH" "$vlworld" provision NOSUCH
check "a machine without Exchange" 1 "Could not access the computer: WKS1" \
    "$vlworld" provision WKS1
mkdir "$temp/empty"
check "a setup folder without its file list" 1 "Could not read the file: $temp/empty/Files.dat" \
    "$vlworld" provision EXSRV1 --from "$temp/empty"
check "an unknown authorizer" 1 "The authorizer $east/cn=Recipients/cn=nobody cannot be used" \
    "$vlworld" provision EXSRV1 --authorizer $east/cn=Recipients/cn=nobody
check "permissions of the wrong length" 2 "30 digits" "$vlworld" provision EXSRV1 --permissions 111
check "a permission that is no choice" 2 "30 digits" \
    "$vlworld" provision EXSRV1 --permissions ${permissions/2/3}
check "a reminder beyond a year" 2 "Reminder interval must be between 0 and 365." \
    "$vlworld" provision EXSRV1 --reminder 366
check "an account without its password" 2 "Give the password" \
    "$vlworld" provision EXSRV1 --account 'ACME\jdoe'
check "the manager authorizes only with authorization" 2 "--manager-authorizes needs --authorizer" \
    "$vlworld" provision EXSRV1 --manager-authorizes

"$vlworld" fault add CreateService --code 5 --machine EXSRV1 >/dev/null
out=$("$vlworld" provision EXSRV1 2>&1) && fail "a failing step fails the provision"
for line in "vlworld provision: Could not create the service KS Vellora" "Access is denied. (5)" \
            "The steps before this one stay done; provision again to replace them."; do
    grep -qxF -- "$line" <<<"$out" || { fail "a failing step says $line"; echo "$out"; }
done
check "the steps before it are done" 0 'Display Name: "KS Vellora (East)"' \
    "$vlworld" dir show $agent
check "the service is gone" 1 "does not exist" status EXSRV1
"$vlworld" fault clear >/dev/null
check "the next provision completes it" 0 "Service KSVELLORA: none to remove" \
    "$vlworld" provision EXSRV1
check "with the service" 0 'KSVELLORA  STOPPED' status EXSRV1

[ "$failures" -eq 0 ] && echo "all provision checks passed"
exit "$failures"
