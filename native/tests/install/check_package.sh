#!/usr/bin/env bash
# Builds the Debian package from the build tree with CPack and checks it: its
# name and version, dependencies read from the executable's libraries, the
# installation inside it, and no error from lintian. With rpmbuild installed
# the RPM is built and its files are checked the same way.
#
#   check_package.sh BUILD_DIR VERSION IDENTIFIER
set -euo pipefail
build=$1 version=$2 id=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

generators=DEB
command -v rpmbuild >/dev/null && generators="DEB;RPM"
cpack --config "$build/CPackConfig.cmake" -G "$generators" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$tmp/out/kestrelon_${version}_amd64.deb
[ -f "$deb" ] || fail "no package $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = kestrelon ] || fail "the package is not named kestrelon"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libsodium23 libc6; do
  [[ ", $depends" == *", $lib "* ]] || fail "the package does not depend on $lib: $depends"
done

# The files of the installation, at their places under /usr.
files=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's#^\./#/#')
want=(
  /usr/bin/kestrelon
  /usr/lib/kestrelon/kestrelon-window
  /usr/lib/kestrelon/web-extensions/libkestrelon_payload_extension.so
  "/usr/share/applications/$id.desktop"
  "/usr/share/metainfo/$id.metainfo.xml"
  "/usr/share/mime/packages/$id.xml"
  /usr/share/doc/kestrelon/copyright
  /usr/share/doc/kestrelon/changelog.gz
)
for size in 16 32 48 128 256; do want+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for f in "${want[@]}"; do grep -qx -- "$f" <<<"$files" || fail "the package lacks $f"; done
dpkg-deb -x "$deb" "$tmp/root"
for program in usr/bin/kestrelon usr/lib/kestrelon/kestrelon-window; do
  file "$tmp/root/$program" | grep -q ', stripped' || fail "/$program is not stripped"
done

lintian --fail-on error --suppress-tags no-manual-page "$deb"

if [[ "$generators" == *RPM* ]]; then
  rpm_file=$(compgen -G "$tmp/out/kestrelon-${version}-*.rpm" | head -1) || fail "no RPM"
  rpm_files=$(rpm -qlp "$rpm_file" 2>/dev/null)
  for f in "${want[@]}"; do
    [[ "$f" == /usr/share/doc/* ]] && continue
    grep -qx -- "$f" <<<"$rpm_files" || fail "the RPM lacks $f"
  done
  rpm -qp --requires "$rpm_file" 2>/dev/null | grep -q 'libwebkit2gtk-4.1.so.0' || fail "the RPM does not require WebKitGTK"
fi
echo "check_package: $(basename "$deb")${rpm_file:+ and $(basename "$rpm_file")} are complete"
