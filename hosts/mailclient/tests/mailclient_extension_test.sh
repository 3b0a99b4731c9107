#!/usr/bin/env bash
# The client extension in the mail client, as a user meets it: installed with VLExtSetup, it
# shows its menu item and toolbar button, reminds a user who never verified his details, and
# opens the request form through its button and its menu command, and the client keeps a cache
# of the registrations; forms closed at once, a refused message site and setup over the library
# a running client holds. The screenshots stay in the second argument's folder.
set -u
build=$1
shots=$2
vlworld=$build/bin/vlworld
folder=$(mktemp -d)
mkdir -p "$shots"
rm -f "$shots"/*.png
export VL_WORLD=$folder/world QT_QPA_PLATFORM=offscreen
trap '"$vlworld" service stop KSVELLORA --machine EXSRV1 >/dev/null 2>&1; rm -rf "$folder"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
# Runs a program as jdoe on WKS1 under a script; its automation complaints fail the test.
run() {
    local what=$1 script=$2
    shift 2
    VL_UI_SCRIPT=$script "$vlworld" run WKS1 --as jdoe -- "$@" >"$folder/$what.log" 2>&1 ||
        { cat "$folder/$what.log"; fail "$what ended with an error"; }
    grep -q "vl-ui:" "$folder/$what.log" && cat "$folder/$what.log" && fail "$what did not run as scripted"
}
# Waits up to 10 s for jdoe's directory entry to show the city; the reason fails the test if not.
city_applied() {
    local city=$1 reason=$2 _
    for _ in $(seq 100); do
        has_city "$city" && return
        sleep 0.1
    done
    has_city "$city" || fail "$reason"
}
has_city() {
    "$vlworld" dir show /o=Acme/ou=East/cn=Recipients/cn=jdoe | grep -q "City: \"$1\""
}

"$vlworld" init >/dev/null || exit 1
"$build/bin/install-with-setup" EXSRV1 --permissions 111110111111111111111111111111 >/dev/null || exit 1
"$vlworld" service start KSVELLORA --machine EXSRV1 >/dev/null || exit 1
for _ in $(seq 100); do "$vlworld" forms list | grep -q IPM.VLUFormEast && break; sleep 0.1; done

cat >"$folder/setup.vlui" <<'SCRIPT'
messagebox * "Extension Setup" MB_YESNO MB_ICONEXCLAMATION IDYES
messagebox "The Exchange/Outlook client extension for property change requests was installed successfully." "Extension Setup" MB_OK MB_ICONINFORMATION IDOK
SCRIPT
run setup "$folder/setup.vlui" "$build/bin/VLExtSetup"

# The first start: the reminder, the item and the button; the command opens the form, whose
# request is sent.
cat >"$folder/client.vlui" <<SCRIPT
dialog "Vellora Alert"
  expect-text 1000 "You have not verified your profile address book details. Please do so."
  screenshot "$shots/reminder.png"
  click IDOK
dialog "Mail - John Doe"
  screenshot "$shots/client.png"
  command "Tools" "Request Property Changes..."
  close
  wait
SCRIPT
cat >"$folder/form.vlui" <<SCRIPT
dialog 136
  set 3002 "New York"
  screenshot "$shots/form.png"
  click IDOK
messagebox "Form sent successfully." * * * IDOK
SCRIPT
VL_UI_FORM_SCRIPTS=$folder/form.vlui run client "$folder/client.vlui" "$build/bin/mailclient" Mail

"$vlworld" show files --machine WKS1 | grep -q "Outlook.EXTEND.DAT" ||
    fail "the client wrote no cache of the registrations"
city_applied "New York" "the request sent from the extension's form was not applied"

# The next start: no reminder (the command recorded the verification); the toolbar button
# opens the form too, and its request is sent as well.
cat >"$folder/button.vlui" <<SCRIPT
dialog "Mail - John Doe"
  button 1006 0
  close
  wait
SCRIPT
cat >"$folder/button-form.vlui" <<SCRIPT
dialog 136
  set 3002 "Boston"
  screenshot "$shots/form-from-button.png"
  click IDOK
messagebox "Form sent successfully." * * * IDOK
SCRIPT
VL_UI_FORM_SCRIPTS=$folder/button-form.vlui run button "$folder/button.vlui" "$build/bin/mailclient" Mail
city_applied "Boston" "the request sent from the form of the button was not applied"
# Forms closed the moment they appear, from the menu and from the button: no error, and the
# next command of the same client still opens a form whose request is sent.
cat >"$folder/closing.vlui" <<SCRIPT
dialog "Mail - John Doe"
  command "Tools" "Request Property Changes..."
  button 1006 0
  command "Tools" "Request Property Changes..."
  close
  wait
SCRIPT
cat >"$folder/closed-form.vlui" <<SCRIPT
dialog 136
  click IDCANCEL
SCRIPT
cat >"$folder/last-form.vlui" <<SCRIPT
dialog 136
  set 3002 "Chicago"
  click IDOK
messagebox "Form sent successfully." * * * IDOK
SCRIPT
VL_UI_FORM_SCRIPTS=$folder/closed-form.vlui:$folder/closed-form.vlui:$folder/last-form.vlui \
    run closing "$folder/closing.vlui" "$build/bin/mailclient" Mail
city_applied "Chicago" "the form opened after two closed ones did not send its request"

# The client's new message refused (a fault rule on its message site): an invalid parameter
# once is asked again and the form shows; otherwise the command names the failure, records no
# verification, and the form it started does not stay behind.
verified() { "$vlworld" show registry --machine WKS1 | grep -F "cn=jdoe = REG_DWORD"; }
while IFS='|' read -r code count box; do
    "$vlworld" fault clear >/dev/null
    "$vlworld" fault add GetNewMessageSite --code "$code" --count "$count" >/dev/null
    # The recorded time counts whole seconds: a second on, a new record shows.
    before=$(verified)
    sleep 1
    # The form gets a script only when it shows.
    expected="" forms=$folder/closed-form.vlui
    if [ -n "$box" ]; then
        expected="messagebox \"Could not obtain a message site to create a new form.\\n$box\""
        expected+=" \"Request for Property Changes\" MB_OK MB_ICONSTOP IDOK"
        forms=""
    fi
    cat >"$folder/site.vlui" <<SCRIPT
dialog "Mail - John Doe"
  command "Tools" "Request Property Changes..."
  close
  wait
$expected
SCRIPT
    VL_UI_FORM_SCRIPTS=$forms run "site-$code-$count" "$folder/site.vlui" \
        "$build/bin/mailclient" Mail
    if [ -n "$box" ]; then
        [ "$(verified)" = "$before" ] ||
            fail "a refused message site ($code) recorded a verification"
    else
        [ "$(verified)" != "$before" ] ||
            fail "the form shown after a retry recorded no verification"
    fi
    for _ in $(seq 100); do "$vlworld" show programs | grep -q VLUForm || break; sleep 0.1; done
    "$vlworld" show programs | grep -q VLUForm &&
        fail "a form program stayed behind ($code x$count)"
done <<'CASES'
0x80070057|1|
0x80070057|2|An invalid parameter was specified.
0x8007000E|1|Not enough memory.
CASES
"$vlworld" fault clear >/dev/null

# Setup again while a client has the library loaded: it cannot replace the file, says so, and
# its rollback leaves the installation as it was, so the running client's command still opens
# a form. The client goes on until a mail arrives; then it runs the command and closes.
messages() { "$vlworld" mail list jdoe Inbox | sed -n 's/.*: \([0-9]*\) messages$/\1/p'; }
for _ in $(seq 100); do
    [ "$("$vlworld" mail list jdoe Inbox | grep -c "Request for changes processed")" -ge 3 ] &&
        break
    sleep 0.1
done
system_files() { "$vlworld" show files --machine WKS1 | grep -F 'system32\' | sed 's/  (.*//'; }
files_before=$(system_files)
cat >"$folder/held.vlui" <<SCRIPT
dialog "Mail - John Doe"
  screenshot "$folder/held.png"
  wait-text 1005 "$(($(messages) + 1)) messages*" 60
  command "Tools" "Request Property Changes..."
  close
  wait
SCRIPT
VL_UI_SCRIPT=$folder/held.vlui VL_UI_FORM_SCRIPTS=$folder/closed-form.vlui \
    timeout 60 "$vlworld" run WKS1 --as jdoe -- "$build/bin/mailclient" Mail \
    >"$folder/held.log" 2>&1 &
held=$!
for _ in $(seq 300); do [ -s "$folder/held.png" ] && break; sleep 0.1; done
[ -s "$folder/held.png" ] || fail "the client that is to hold the library did not start"
cat >"$folder/setup-held.vlui" <<'SCRIPT'
messagebox * "Extension Setup" MB_YESNO MB_ICONEXCLAMATION IDYES
messagebox "Could not install the Exchange/Outlook client extension for property change requests.\nCould not create or write data to the file: C:\\WINNT\\system32\\VLClient.dll\nAccess is denied. (5)" "Extension Setup" MB_OK MB_ICONSTOP IDOK
SCRIPT
run setup-held "$folder/setup-held.vlui" "$build/bin/VLExtSetup"
"$vlworld" show registry --machine WKS1 |
    grep -qF 'Kestrane Vellora = REG_SZ "4.0;C:\WINNT\system32\VLClient.dll;1;01;1"' ||
    fail "the failed setup took the registration away"
[ "$(system_files)" = "$files_before" ] ||
    fail "the failed setup changed the system folder: $(system_files)"
"$vlworld" show files --machine WKS1 | grep -q 'jdoe.*EXTEND\.DAT' ||
    fail "the failed setup deleted the client's cache"
"$vlworld" mail send --as Administrator --to /o=Acme/ou=East/cn=Recipients/cn=jdoe \
    --subject "Setup is done" >/dev/null
status=0
wait "$held" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$folder/held.log"
    fail "the client that held the library ended with $status"
fi
grep -q "vl-ui:" "$folder/held.log" && cat "$folder/held.log" &&
    fail "the client that held the library did not run as scripted"
# Once the client has let go, setup replaces the library and deletes the client's cache.
run setup-again "$folder/setup.vlui" "$build/bin/VLExtSetup"
"$vlworld" show files --machine WKS1 | grep -q 'jdoe.*EXTEND\.DAT' &&
    fail "setup left the client's cache of the registrations"

for shot in reminder client form-from-button form; do
    [ -s "$shots/$shot.png" ] || fail "no screenshot $shot.png"
done
exit $((failures > 0))
