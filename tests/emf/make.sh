#!/bin/bash
# Remakes the EMF files of other programs in files/ and their reference renderings in
# reference/, then prints the measure of the engine's translation of each (see README.md).
# Run by hand, not by CI: it needs Inkscape, LibreOffice, cjpeg and a dev build.
#
#   tests/emf/make.sh [build-dir]        (default: build/dev)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/dev}
emf2pdf=$build/examples/emf2pdf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private profile for both programs; Inkscape writes text as text, not as paths.
export HOME=$work/home
mkdir -p "$HOME/.config/inkscape"
cat >"$HOME/.config/inkscape/preferences.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<inkscape version="1">
  <group id="extensions" org.inkscape.output.emf.textToPath="false" />
</inkscape>
XML

python3 "$here/make_sources.py" "$work/src"
mkdir -p "$work/lo" "$here/files" "$here/reference"
for name in chart diagram curves pictures extras patterns; do
    inkscape "$work/src/$name.svg" --export-type=emf -o "$here/files/inkscape-$name.emf" 2>/dev/null
done
(cd "$work/lo" && soffice --headless --convert-to emf "$work"/src/{chart,diagram,curves,pictures}.svg \
    "$work"/src/*.fodg >/dev/null)
for name in chart diagram curves pictures chartobject drawing; do
    cp "$work/lo/$name.emf" "$here/files/libreoffice-$name.emf"
done

# The reference of each file is the rendering by the program that wrote it, at the frame's
# size in pixels of 96 per inch: Inkscape's EMF import to PNG, or LibreOffice drawing the file
# at the top-left corner of a page (cropped to the frame).
size() { python3 "$here/emfcompare.py" frame-size "$1"; }
for emf in "$here"/files/*.emf; do
    base=$(basename "$emf" .emf)
    read -r w h < <(size "$emf")
    case $base in
    inkscape-*)
        inkscape "$emf" --export-type=png --export-background=white \
            --export-background-opacity=1 -w "$w" -h "$h" -o "$work/$base.png" 2>/dev/null ;;
    libreoffice-*)
        python3 "$here/emfcompare.py" page-of "$emf" "$work/$base.fodg"
        (cd "$work" && soffice --headless --convert-to png "$base.fodg" >/dev/null) ;;
    esac
    python3 "$here/emfcompare.py" reference "$work/$base.png" "$w" "$h" \
        "$here/reference/$base.png"
done

# The measure of each file against its reference, as the test takes it.
python3 "$here/check_emf.py" --report "$emf2pdf" "$here"
