# The demos' common part, sourced after build, vlworld, mailclient, scripts, shots, limit and work
# are set: the users' addresses, bounded waits, the automation scripts with the screenshot
# folder filled in, and a mail client run under its scripts.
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
    if grep -q "vl-ui:" "$log"; then
        grep "vl-ui:" "$log" >&2
        stop "the mail client of $account on $machine did not go as $client says."
    fi
    [ "$status" -ne 124 ] ||
        stop "the mail client of $account on $machine did not end within $limit s."
    if [ "$status" -ne 0 ]; then
        cat "$log" >&2
        stop "the mail client of $account on $machine ended with status $status."
    fi
}

# A setup script of scripts/demo-scripts: lines marked @with-admin-extension are kept only when
# the distribution holds the administrator extension, whose version setup reads before it
# removes an installation. Prints its path.
setup_script() {
    local file
    file=$(script_file "$1")
    if [ -f "$VL_SETUP_DIST_DIR/VLADMIN.DLL" ]; then
        sed -i 's/^@with-admin-extension //' "$file"
    else
        sed -i '/^@with-admin-extension /d' "$file"
    fi
    printf '%s\n' "$file"
}

# Runs VLSetup.exe from C:\VLSETUP on ADMIN1 as the administrator under the setup script. A run
# that does not end in time or does not go as scripted stops the demo.
run_setup() {
    local script log=$work/${1%.vlui}.log status=0
    script=$(setup_script "$1")
    VL_UI_SCRIPT=$script timeout "$limit" "$vlworld" run ADMIN1 --as ACME\\Administrator \
        --folder 'C:\VLSETUP' -- 'C:\VLSETUP\VLSetup.exe' >"$log" 2>&1 || status=$?
    if grep -q "vl-ui:" "$log"; then
        grep "vl-ui:" "$log" >&2
        stop "setup on ADMIN1 did not go as $1 says."
    fi
    [ "$status" -ne 124 ] || stop "setup on ADMIN1 did not end within $limit s."
    [ "$status" -eq 0 ] || { cat "$log" >&2; stop "setup on ADMIN1 ended with status $status."; }
}
