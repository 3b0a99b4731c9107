# The demos' common part, sourced after build, vlworld, mailclient, scripts, shots, limit and work
# are set: the users' addresses, bounded waits, the automation scripts with the screenshot
# folder filled in, and a mail client run under its scripts.
demo_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/demo-scripts
setup_shots=${setup_shots:-$shots}
east=/o=Acme/ou=East/cn=Recipients/cn=
west=/o=Acme/ou=West/cn=Recipients/cn=
step() { printf '\n== %s\n' "$*"; }
stop() {
    echo "demo: $*" >&2
    exit 1
}

# A demo that stops half-way must not leave services running in the world.
finish() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        for server in EXSRV1 EXSRV2; do
            "$vlworld" service stop KSVELLORA --machine "$server" >/dev/null 2>&1 || true
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT

# Runs the condition (a command) until it holds, for at most $limit seconds.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || stop "$what did not happen within $limit s."
        sleep 0.1
    done
}
# True once the account's Inbox holds at least COUNT messages whose line holds TEXT.
inbox_has() {
    local account=$1 text=$2 count=${3:-1} have
    have=$("$vlworld" mail list "$account" Inbox 2>/dev/null | grep -cF -- "$text") || true
    [ "${have:-0}" -ge "$count" ]
}
forms_published() {
    local have
    have=$("$vlworld" forms list 2>/dev/null | sed -n 's/.*: \([0-9]*\) forms$/\1/p')
    [ "${have:-0}" -ge "$1" ]
}

# A script of scripts/demo-scripts with the screenshot folder filled in; prints its path.
script_file() {
    local folder=${shots//\\/\\\\}
    folder=${folder//\"/\\\"}
    folder=$(printf '%s' "$folder" | sed 's/[\\&|]/\\&/g')
    sed "s|@SHOTS@|$folder|g" "$scripts/$1" >"$work/$1"
    printf '%s\n' "$work/$1"
}

# Stops the demo when a run did not go as its script says, did not end within the limit or,
# unless the caller judges the exit code itself ("any-exit"), ended with a failure.
check_run() {
    local what=$1 script=$2 log=$3 status=$4 exits=${5:-}
    if grep -q "vl-ui:" "$log"; then
        grep "vl-ui:" "$log" >&2
        stop "$what did not go as $script says."
    fi
    [ "$status" -ne 124 ] || stop "$what did not end within $limit s."
    if [ "$exits" != any-exit ] && [ "$status" -ne 0 ]; then
        cat "$log" >&2
        stop "$what ended with status $status."
    fi
}

# Runs the mail client on MACHINE as ACCOUNT under the client script, and the forms it starts
# under the form scripts, in the order it starts them. A run that does not end in time or does
# not go as scripted stops the demo.
run_client() {
    local machine=$1 account=$2 client=$3
    shift 3
    local forms=() name
    for name in "$@"; do forms+=("$(script_file "$name")"); done
    local joined
    joined=$(IFS=:; printf '%s' "${forms[*]}")
    local log=$work/${client%.vlui}.log status=0
    VL_UI_SCRIPT=$(script_file "$client") VL_UI_FORM_SCRIPTS=$joined \
        timeout "$limit" "$vlworld" run "$machine" --as "$account" -- "$mailclient" Mail \
        >"$log" 2>&1 || status=$?
    check_run "the mail client of $account on $machine" "$client" "$log" "$status"
}

# Runs PROGRAM (no window of its own: its message boxes answered by SCRIPT) on MACHINE as
# ACCOUNT; a run that does not end in time or does not go as scripted stops the demo.
run_program() {
    local machine=$1 account=$2 script=$3 program=$4
    local log=$work/${script%.vlui}.log status=0
    VL_UI_SCRIPT=$(script_file "$script") \
        timeout "$limit" "$vlworld" run "$machine" --as "$account" -- "$program" \
        >"$log" 2>&1 || status=$?
    check_run "$(basename "$program") on $machine as $account" "$script" "$log" "$status"
}

# The mail client of run_client, started in the background; returns once its window is up, with
# its extensions loaded (the script's screenshot "@READY@" is saved). end_client waits for it.
start_client() {
    local machine=$1 account=$2 client=$3 script
    script=$(script_file "$client")
    sed -i "s|@READY@|$work/${client%.vlui}.ready.png|g" "$script"
    started_log=$work/${client%.vlui}.log
    started_what="the mail client of $account on $machine"
    started_script=$client
    VL_UI_SCRIPT=$script timeout "$limit" "$vlworld" run "$machine" --as "$account" -- \
        "$mailclient" Mail >"$started_log" 2>&1 &
    started_pid=$!
    wait_until "the window of $started_what" test -s "$work/${client%.vlui}.ready.png"
}
end_client() {
    local status=0
    wait "$started_pid" || status=$?
    check_run "$started_what" "$started_script" "$started_log" "$status"
}
# The client extension's registration on MACHINE, if any.
extension_registration() {
    "$vlworld" show registry --machine "$1" |
        awk '/Exchange\\Client\\Extensions$/ { key = 1; next } /^  [^ ]/ { key = 0 }
             key && /Kestrane Vellora/ { sub(/^ */, ""); print }'
}

# Runs VLSetup.exe from C:\VLSETUP on ADMIN1 as the administrator under the setup script. A run
# that does not end in time or does not go as scripted stops the demo.
run_setup() {
    local script log=$work/${1%.vlui}.log status=0
    script=$(scripts=$demo_scripts shots=$setup_shots script_file "$1")
    VL_UI_SCRIPT=$script timeout "$limit" "$vlworld" run ADMIN1 --as ACME\\Administrator \
        --folder 'C:\VLSETUP' -- 'C:\VLSETUP\VLSetup.exe' >"$log" 2>&1 || status=$?
    check_run "setup on ADMIN1" "$1" "$log" "$status"
}

# The product on both servers, as an administrator installs it: the distribution on ADMIN1, then
# setup there, first over both sites (every property but Title changeable at once), then again for
# West, removing the earlier installation, with changes authorized by the user's manager.
# The setup scripts are the main demo's; setup_shots, when set, takes their screenshots elsewhere.
install_product() {
    mkdir -p "$setup_shots"
    step "The distribution on ADMIN1: setup, its file list and the files it names, in C:\\VLSETUP"
    "$vlworld" distribute

    step "Setup on ADMIN1: several sites, every property but Title may be changed at once"
    run_setup setup-both-sites.vlui
    step "Setup again: the site West, changes authorized by the manager (an earlier installation there removed first)"
    run_setup setup-west-again.vlui
    "$vlworld" show services | grep KSVELLORA
    "$vlworld" dir show "${west}KSVELLORA" | grep -E "^/|Display name|Home"
}
