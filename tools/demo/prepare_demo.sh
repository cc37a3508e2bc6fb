#!/usr/bin/env bash
# Builds the demo: a catalog of real packages for the reference update server, its accounts
# file, and a demo card folder holding older vehicle software than the catalog offers.
# Usage: tools/demo/prepare_demo.sh BUILD_DIR DEMO_DIR
# Leaves DEMO_DIR/catalog, DEMO_DIR/accounts.txt, DEMO_DIR/card and DEMO_DIR/data.
set -euo pipefail

build=$(realpath "$1")
demo=$2
make_package="$build/tools/make_package/korvex-make-package"

rm -rf "$demo"
mkdir -p "$demo/catalog" "$demo/card" "$demo/data" "$demo/trees"
demo=$(realpath "$demo")

# One vehicle's software: the make's icon, the diagnostic program and a description per
# language, laid out as on the card below the product folder.
write_vehicle_tree() { # root make version title area languages...
    local root=$1 make=$2 version=$3 title=$4 area=$5
    shift 5
    local dir="$root/Vehicles/$make/$version"
    mkdir -p "$dir"
    printf 'BM demo icon of %s\n' "$make" > "$root/Vehicles/$make/ICON.BMP"
    head -c 200000 /dev/urandom > "$dir/diag.bin"
    local language
    for language in "$@"; do
        printf '[VER_INFO]\r\ntitle=%s %s\r\narea=%s\r\n' "$title" "$version" "$area" \
            > "$dir/cfg_${language,,}.ini"
        printf 'vehicle data %s %s %s\n' "$make" "$version" "$language" > "$dir/${language}.DAT"
    done
}

# A package: header + zip of the tree, named make_version_language.Zip as the server lists it.
build_package() { # make version language title area
    local make=$1 version=$2 language=$3 title=$4 area=$5
    local tree="$demo/trees/${make}_${version}_${language}"
    write_vehicle_tree "$tree" "$make" "$version" "$title" "$area" "$language"
    printf '[VER_INFO]\r\ntitle=%s %s\r\narea=%s\r\n' "$title" "$version" "$area" > "$tree.cfg"
    "$make_package" --tree "$tree" --code "${language,,}" --info "$make" --config "$tree.cfg" \
        -o "$demo/catalog/${make}_${version}_${language}.Zip"
}

build_package Arvena V10.10 EN "Arvena passenger cars" 11
build_package Brisko V2.05 EN "Brisko light trucks" 12
build_package Brisko V2.05 CN "Brisko light trucks" 12
build_package Calderon V3.00 EN "Calderon buses" 21
build_package Dunmore V1.20 EN "Dunmore motorcycles" 31

# The device's own software: a new cfg.ini for the product folder, with a newer version.
update_show="$demo/trees/ViriruRira_V01.10_EN"
mkdir -p "$update_show"
printf '[CFG_INFO]\r\nlanguage=en\r\n[VERSION]\r\nSW=V01.10\r\n' > "$update_show/cfg.ini"
printf '[VER_INFO]\r\ntitle=Device software V01.10\r\narea=1\r\n' > "$update_show.cfg"
"$make_package" --tree "$update_show" --code en --info "Device" --config "$update_show.cfg" \
    -o "$demo/catalog/ViriruRira_V01.10_EN.Zip"

printf 'demo:korvex1\n' > "$demo/accounts.txt"

# The card: device software V01.00 and older vehicle software than the catalog's.
mkdir -p "$demo/card/Brindlemar"
printf '[CFG_INFO]\r\nlanguage=en\r\n[VERSION]\r\nSW=V01.00\r\nSN=KXDEMO000001\r\n' \
    > "$demo/card/Brindlemar/cfg.ini"
write_vehicle_tree "$demo/card/Brindlemar" Arvena V10.02 "Arvena passenger cars" 11 EN
write_vehicle_tree "$demo/card/Brindlemar" Brisko V2.05 "Brisko light trucks" 12 EN
write_vehicle_tree "$demo/card/Brindlemar" Dunmore V1.10 "Dunmore motorcycles" 31 EN
rm -rf "$demo/trees" "$demo"/trees.*
echo "Demo prepared in $demo"
