#!/bin/sh
# Reads the tables of the MSIs made by make_msi.cmake (msiinfo), for what Wine's msiexec does not
# show: a per-machine, 64-bit package whose Start-menu entry starts the launcher in the user's local
# application data folder, and a major upgrade keyed on the fixed upgrade code.
# Usage: msi_tables_test.sh MSIINFO MSI_FOLDER PRODUCT DISPLAY_NAME COMPANY UPGRADE_CODE VERSION...
set -eu
msiinfo=$1 folder=$2 product=$3 display_name=$4 company=$5 upgrade_code=$6
shift 6

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Rows of a table without its three header lines, tab-separated.
table() { "$msiinfo" export "$msi" "$1" | tail -n +4 | tr -d '\r'; }
property() { table Property | awk -F '\t' -v name="$1" '$1 == name { print $2 }'; }
expect_property() {
    value=$(property "$1")
    [ "$value" = "$2" ] || fail "$msi: property $1 is '$value', not '$2'"
}

for version in "$@"; do
    msi=$folder/$product-$version.msi
    [ -f "$msi" ] || { fail "no $msi"; continue; }
    echo "== $msi"
    expect_property ProductName "$display_name"
    expect_property ProductVersion "$version"
    expect_property Manufacturer "$company"
    expect_property UpgradeCode "{$upgrade_code}"
    # Per machine: Program Files and the Start menu of all users.
    expect_property ALLUSERS 1
    "$msiinfo" suminfo "$msi" | grep -qx 'Template: x64;1033' \
        || fail "$msi: not a 64-bit package ($("$msiinfo" suminfo "$msi" | grep Template))"

    # Older releases are found and removed before the install; newer ones stop it.
    upgrade=$(table Upgrade)
    echo "$upgrade" | awk -F '\t' -v code="{$upgrade_code}" -v version="$version" '
        $1 == code && $2 == "" && $3 == version && int($5) % 4 < 2 && $7 != "" { found = 1 }
        END { exit !found }' || fail "$msi: no Upgrade row that removes releases before $version:
$upgrade"
    echo "$upgrade" | awk -F '\t' -v code="{$upgrade_code}" -v version="$version" '
        $1 == code && $2 == version && $3 == "" && int($5) % 4 >= 2 { found = 1 }
        END { exit !found }' || fail "$msi: no Upgrade row that finds releases after $version"
    for action in FindRelatedProducts RemoveExistingProducts; do
        table InstallExecuteSequence | cut -f 1 | grep -qx "$action" \
            || fail "$msi: $action is not in InstallExecuteSequence"
    done

    # Program Files\<company>\<product>.
    directories=$(table Directory)
    parent_of() { echo "$directories" | awk -F '\t' -v id="$1" '$1 == id { print $2 }'; }
    name_of() { echo "$directories" | awk -F '\t' -v id="$1" '$1 == id { print $3 }'; }
    company_dir=$(parent_of INSTALLDIR)
    [ "$(name_of INSTALLDIR)" = "$product" ] && [ "$(name_of "$company_dir")" = "$company" ] \
        && [ "$(parent_of "$company_dir")" = ProgramFiles64Folder ] \
        || fail "$msi: INSTALLDIR is not ProgramFiles64Folder/$company/$product:
$directories"

    # The entry: "Tovalin BASE" in the Start menu, the launcher in the local application data folder.
    shortcuts=$(table Shortcut)
    echo "$shortcuts" | awk -F '\t' -v name="$display_name" '
        $2 == "ProgramMenuFolder" && $3 == name && $5 == "[INSTALLDIR]tovalin_base.exe" \
            && $12 == "LocalAppDataFolder" { found++ }
        END { exit found != 1 }' || fail "$msi: no Start-menu entry as expected:
$shortcuts"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "All MSI tables as expected"
