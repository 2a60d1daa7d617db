#!/usr/bin/env bash
# Installs the program into a temporary prefix, as `cmake --install` does for a
# package, and checks what a desktop reads there with the desktop's own tools:
# the desktop entry, the metainfo, the world file's type (looked up by the
# shared-mime-info database built from what was installed) and the icons.
#
#   check_install.sh BUILD_DIR IDENTIFIER "ICON SIZES"
set -euo pipefail
build=$1 id=$2 sizes=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share

[ -x "$prefix/bin/kestrelon" ] || fail "no executable in bin/"
compgen -G "$prefix/lib*/kestrelon/web-extensions/*.so" >/dev/null || compgen -G "$prefix/lib/*/kestrelon/web-extensions/*.so" >/dev/null ||
  fail "no web extension under lib/"
compgen -G "$prefix/lib*/kestrelon/kestrelon-window" >/dev/null || compgen -G "$prefix/lib/*/kestrelon/kestrelon-window" >/dev/null ||
  fail "no window program under lib/"
# The installed launcher, with no instance running, becomes the installed
# window program, which gets as far as the display.
mkdir -p "$tmp/run" && chmod 700 "$tmp/run"
started=$(env -i HOME="$tmp/run" XDG_RUNTIME_DIR="$tmp/run" PATH=/usr/bin:/bin "$prefix/bin/kestrelon" 2>&1) &&
  fail "the installed program started without a display"
[[ "$started" == *"cannot open a display"* ]] || fail "the installed launcher did not start the window program: $started"

desktop=$share/applications/$id.desktop
desktop-file-validate "$desktop"
# desktop-file-validate passes an entry without these; a desktop needs them.
for key in Exec Icon MimeType StartupWMClass; do grep -q "^$key=" "$desktop" || fail "the desktop entry has no $key"; done
grep -qx 'Exec=kestrelon %f' "$desktop" || fail "the desktop entry's Exec does not take a file"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
grep -qx "StartupWMClass=$id" "$desktop" || fail "the desktop entry does not name the window's class $id"
for key in GenericName Comment; do grep -q "^$key\[pt_BR\]=" "$desktop" || fail "the desktop entry has no $key in pt_BR"; done

appstreamcli validate --no-net --explain "$share/metainfo/$id.metainfo.xml"

mime_xml=$share/mime/packages/$id.xml
xmllint --noout "$mime_xml"
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime_xml")
[ -n "$type" ] || fail "the type file names no type"
grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry does not take $type"
XDG_DATA_DIRS="$share:/usr/share" update-mime-database "$share/mime"
grep -qx "$type application/json" "$share/mime/subclasses" || fail "$type is no kind of application/json"

# Files looked up by GIO, which reads the database of each data folder, ours first.
mkdir -p "$tmp/worlds" "$tmp/home"
cat >"$tmp/worlds/sample.json" <<'WORLD'
{
  "schemaVersion": 1,
  "appVersion": "1.9.0",
  "kestrel": { "id": "w1", "name": "Saga", "categories": [], "entities": [], "chapters": [], "tags": [] }
}
WORLD
for name in Saga.kestrel Saga.kestrel.json SAGA.KESTREL notes.json; do cp "$tmp/worlds/sample.json" "$tmp/worlds/$name"; done
content_type() {
  env -u XDG_DATA_HOME HOME="$tmp/home" XDG_DATA_DIRS="$share:/usr/share" \
    gio info -a standard::content-type "$tmp/worlds/$1" | sed -n 's/^ *standard::content-type: //p'
}
for name in Saga.kestrel Saga.kestrel.json; do
  got=$(content_type "$name")
  [ "$got" = "$type" ] || fail "$name is taken for $got, not $type"
done
# The program opens a world by these endings only, in this case only.
for name in SAGA.KESTREL notes.json; do
  got=$(content_type "$name")
  if [ -z "$got" ] || [ "$got" = "$type" ]; then fail "$name is taken for ${got:-nothing}"; fi
done

# The program is the one a desktop offers for the type, once the desktop
# database is made as the packaging system's trigger makes it.
update-desktop-database "$share/applications"
default=$(env -u XDG_DATA_HOME HOME="$tmp/home" XDG_DATA_DIRS="$share:/usr/share" PATH="$prefix/bin:$PATH" \
  gio mime "$type" | sed -n '1s/.*: //p')
[ "$default" = "$id.desktop" ] || fail "the desktop opens $type with ${default:-nothing}"

for size in $sizes; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  got=$(identify -format '%wx%h %[channels]' "$png")
  [[ "$got" == "${size}x${size} srgba"* ]] || fail "the ${size}x${size} icon is $got"
done
echo "check_install: the installation in $prefix is complete"
