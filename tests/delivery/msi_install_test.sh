#!/bin/bash
# Installs the MSI with Wine's msiexec in a Wine prefix of this test's own, as a user would: the
# program folder must hold what the install step lays out, the Start-menu entry must start the
# launcher in the local application data folder, and the installed launcher, with nothing but its
# own DLLs and plug-ins, must show its first screen (PROBE_LOCATION). Then the next release's MSI
# must replace it (one product left, the new version), the older MSI must refuse to replace the
# newer, and removing the product must leave neither its folders nor its registration behind.
# Usage: msi_install_test.sh WINE WINESERVER WORK_DIR MSI_FOLDER PRODUCT DISPLAY_NAME COMPANY
#            UPGRADE_CODE VERSION NEXT_VERSION PROBE_LOCATION
# MSI_FOLDER holds PRODUCT-VERSION.msi, PRODUCT-NEXT_VERSION.msi and layout/ (make_test_msis.cmake).
set -u

# Wine draws every window through X, so without a display the launcher never shows a screen (and
# the installed program has Qt's Windows platform plug-in only).
if [ -z "${DISPLAY:-}" ] && [ -z "${TOVALIN_MSI_TEST_XVFB:-}" ]; then
    export TOVALIN_MSI_TEST_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi

wine=$1 wineserver=$2 work=$3 msi_folder=$4 product=$5 display_name=$6 company=$7
upgrade_code=$8 version=$9 next_version=${10} probe_location=${11}
# The demo service's fixture folder (tests/service): the installed configuration is pointed at it,
# as a facility's IT points it at theirs, so the login screen can be reached.
service_dir=${12:-}

export WINEPREFIX=$work/wine-prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The installed launcher has to find its DLLs and plug-ins beside itself, as on a user's PC.
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH QT_QPA_PLATFORM

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; echo "Stopped: the remaining steps depend on this one" >&2; exit 1; }
step() { echo "== $* ($SECONDS s)"; }
# Output of a Windows command without its carriage returns.
win() { "$wine" "$@" 2>/dev/null | tr -d '\r'; }

layout=$msi_folder/layout
program_dir=$WINEPREFIX/drive_c/Program\ Files/$company/$product
launcher='C:\Program Files\'"$company"'\'"$product"'\tovalin_base.exe'
logs=$work/logs

# Windows Installer keys products and upgrade codes by a GUID with its parts reversed.
packed_guid() {
    printf '%s\n' "$1" | tr -d '{}-' | tr a-f A-F | awk '{
        r = ""
        for (i = 8; i >= 1; i--) r = r substr($0, i, 1)
        for (i = 12; i >= 9; i--) r = r substr($0, i, 1)
        for (i = 16; i >= 13; i--) r = r substr($0, i, 1)
        for (i = 17; i <= 31; i += 2) r = r substr($0, i + 1, 1) substr($0, i, 1)
        print r }'
}
packed_upgrade_code=$(packed_guid "$upgrade_code")

# "<product code> <version>" of each entry of Add/Remove Programs named DISPLAY_NAME.
registered() {
    win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | awk \
        -v name="$display_name" '
        /^HKEY_/ { key = $0; sub(/.*\\/, "", key); next }
        $1 == "DisplayName" { v = $0; sub(/^ *DisplayName +REG_SZ +/, "", v); names[key] = v }
        $1 == "DisplayVersion" { v = $0; sub(/^ *DisplayVersion +REG_SZ +/, "", v); versions[key] = v }
        END { for (k in names) if (names[k] == name) print k, versions[k] }'
}
# The products Windows Installer relates to the upgrade code (packed), which an upgrade finds.
related() {
    local values
    # No key (reg fails): no product.
    values=$("$wine" reg query 'HKLM\Software\Classes\Installer\UpgradeCodes\'"$packed_upgrade_code" \
        2>/dev/null) || return 0
    printf '%s\n' "$values" | tr -d '\r' | awk 'NF && !/^HKEY_/ { print $1 }'
}

msiexec() {
    local log=$1
    shift
    "$wine" msiexec "$@" /qn /l*v "$(win winepath -w "$logs/$log.log")" >"$logs/$log.out" 2>&1
}
# What a failed msiexec run left to read: its log's failing actions and errors, or what it printed.
msiexec_failure() {
    local log=$logs/$1.log
    if [ -s "$log" ]; then
        tr -d '\r' <"$log" | grep -i -E 'return value [1-9]|error|fail' | tail -n 20 | grep . \
            || tail -n 20 "$log"
    else
        echo "no log; msiexec printed:"
        tail -n 20 "$logs/$1.out"
    fi
}
install() {
    local msi=$msi_folder/$product-$1.msi
    [ -f "$msi" ] || die "no $msi"
    msiexec "install-$1" /i "$(win winepath -w "$msi")"
}

# The files with the SHA-256 of each, relative to the folder. (An empty folder of the layout has
# no file for the MSI to carry.)
listing() {
    (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
expect_program() {
    [ -d "$program_dir" ] || { fail "$1: no $program_dir"; return; }
    listing "$program_dir" >"$work/installed.txt"
    diff -u "$work/layout.txt" "$work/installed.txt" >"$work/layout.diff" \
        || fail "$1: the program folder differs from the installed layout:
$(head -n 40 "$work/layout.diff")"
}
start_menu_entries() {
    find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/*' -name "$display_name.lnk"
}
expect_registration() {
    local entries
    entries=$(registered)
    [ "$(printf '%s\n' "$entries" | grep -c .)" -eq 1 ] \
        || { fail "$1: $display_name is registered $(printf '%s\n' "$entries" | grep -c .) times, not once:
$entries"; return 1; }
    read -r product_code product_version <<<"$entries"
    [ "$product_version" = "$2" ] || fail "$1: the registered version is $product_version, not $2"
    [ "$(related)" = "$(packed_guid "$product_code")" ] \
        || fail "$1: the upgrade code relates '$(related | tr '\n' ' ')', not $product_code alone"
}

cleanup() { "$wineserver" -k >/dev/null 2>&1; }
trap cleanup EXIT

step "A new Wine prefix"
rm -rf "$work"
mkdir -p "$logs"
"$wine" wineboot -i >/dev/null 2>&1 || die "wineboot -i failed in $WINEPREFIX"
# wineboot returns while the prefix's services still finish setting it up, and its server stays
# a few seconds after: a program started in that window can fail at once. Wait for both to end.
"$wineserver" -w
[ -d "$layout" ] || die "no installed layout in $layout"
listing "$layout" >"$work/layout.txt"

step "Installing $product-$version.msi"
install "$version" || die "msiexec /i $product-$version.msi ended with $? (log: $logs/install-$version.log):
$(msiexec_failure "install-$version")"
expect_program "$version"
expect_registration "$version" "$version"
first_code=$product_code

# The entry names the launcher and the user's local application data folder (UTF-16 strings in
# the shell link).
entries=$(start_menu_entries)
local_appdata=$(win cmd /c echo '%LOCALAPPDATA%')
if [ "$(printf '%s\n' "$entries" | grep -c .)" -ne 1 ]; then
    fail "not one Start-menu entry \"$display_name\" but: ${entries:-none}"
else
    link_strings=$( { strings -a "$entries"; strings -a -el "$entries"; } )
    grep -Fqx "$launcher" <<<"$link_strings" \
        || fail "the Start-menu entry does not start $launcher:
$link_strings"
    grep -Fqx -e "$local_appdata" -e "$local_appdata\\" <<<"$link_strings" \
        || fail "the Start-menu entry does not start in $local_appdata:
$link_strings"
fi

if [ -n "$service_dir" ]; then
    env_file="$program_dir/data/assets/.env"
    [ -f "$env_file" ] || die "no installed configuration at $env_file"
    sed -i "s#^API_BASE_URL=.*#API_BASE_URL=$(cat "$service_dir/url")#" "$env_file"
fi

step "Starting the installed launcher as the entry does, until it shows $probe_location"
# The entry's working directory, where the launcher writes its lock file.
start_dir=$(win winepath -u "$local_appdata")
[ -d "$start_dir" ] || die "no local application data folder ($local_appdata, $start_dir)"
start=$SECONDS
(cd "$start_dir" && TOVALIN_STARTUP_PROBE=$probe_location timeout 120 "$wine" "$launcher" \
    >"$work/launcher.out" 2>"$work/launcher.err")
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^tovalin-startup-probe ' "$work/launcher.err"; then
    fail "the installed launcher ended with $status without showing $probe_location:
$(tail -n 30 "$work/launcher.err")"
else
    echo "$probe_location shown after $((SECONDS - start)) s"
fi

step "Installing $product-$next_version.msi over it"
install "$next_version" \
    || die "msiexec /i $product-$next_version.msi ended with $? (log: $logs/install-$next_version.log):
$(msiexec_failure "install-$next_version")"
expect_program "$next_version"
if expect_registration "$next_version" "$next_version"; then
    [ "$product_code" != "$first_code" ] || fail "$next_version is registered as $version's product"
fi
[ "$(start_menu_entries | grep -c .)" -eq 1 ] \
    || fail "$next_version: not one Start-menu entry: $(start_menu_entries)"
next_code=$product_code

step "Installing $product-$version.msi over the newer one"
if install "$version"; then
    fail "msiexec installed $version over $next_version"
fi
expect_program "older MSI over the newer"
expect_registration "older MSI over the newer" "$next_version"

step "Removing the product"
msiexec "remove" /x "$next_code" || fail "msiexec /x $next_code ended with $? (log: $logs/remove.log):
$(msiexec_failure remove)"
[ ! -e "$WINEPREFIX/drive_c/Program Files/$company" ] \
    || fail "left behind: $(find "$WINEPREFIX/drive_c/Program Files/$company" | head -n 20)"
[ -z "$(registered)" ] || fail "still registered: $(registered)"
[ -z "$(related)" ] || fail "the upgrade code still relates $(related)"
[ -z "$(start_menu_entries)" ] || fail "the Start-menu entry is left: $(start_menu_entries)"

step "Done"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "The MSI installs, starts, upgrades and removes as expected"
