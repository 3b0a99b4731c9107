#!/usr/bin/env bash
# The client extension in the mail client, as a user meets it: installed with VLExtSetup, it
# shows its menu item and toolbar button, reminds a user who never verified his details, and
# opens the request form through its button and its menu command, and the client keeps a cache
# of the registrations. The screenshots stay in the second argument's folder.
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
for _ in $(seq 100); do
    "$vlworld" dir show /o=Acme/ou=East/cn=Recipients/cn=jdoe | grep -q 'City: "New York"' && break
    sleep 0.1
done
"$vlworld" dir show /o=Acme/ou=East/cn=Recipients/cn=jdoe | grep -q 'City: "New York"' ||
    fail "the request sent from the extension's form was not applied"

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
for _ in $(seq 100); do
    "$vlworld" dir show /o=Acme/ou=East/cn=Recipients/cn=jdoe | grep -q 'City: "Boston"' && break
    sleep 0.1
done
"$vlworld" dir show /o=Acme/ou=East/cn=Recipients/cn=jdoe | grep -q 'City: "Boston"' ||
    fail "the request sent from the form of the button was not applied"
for shot in reminder client form-from-button form; do
    [ -s "$shots/$shot.png" ] || fail "no screenshot $shot.png"
done
exit $((failures > 0))
