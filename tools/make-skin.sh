#!/usr/bin/env bash
# Renders the default skin's images from the SVG sources in tools/skin/ into
# res/classic/, and the icon (desktop and web page) into res/web/. The PNGs are committed, so a build never needs a renderer;
# run this after changing a source. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$here/skin"
out="${1:-$here/../res/classic}"
command -v rsvg-convert >/dev/null || { echo "make-skin: rsvg-convert not found (bash tools/deps.sh --skin)" >&2; exit 1; }
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# One style sheet per button state, each the normal look plus its overrides.
cp "$src/button.css" "$tmp/normal.css"
for state in pressed on on-pressed; do
  cat "$src/button.css" "$src/$state.css" > "$tmp/$state.css"
done

render() { # source.svg output.png [style sheet]
  if [ -n "${3:-}" ]; then
    rsvg-convert -s "$3" -o "$2" "$1"
  else
    rsvg-convert -o "$2" "$1"
  fi
}

# Buttons with a normal and a pressed look.
for b in quit prev next rev ffw; do
  render "$src/$b.svg" "$out/$b.png" "$tmp/normal.css"
  render "$src/$b.svg" "$out/${b}_dn.png" "$tmp/pressed.css"
done
# Buttons with an on look as well (play shows pause while on).
for b in home play shuffle repeat; do
  render "$src/$b.svg" "$out/$b.png" "$tmp/normal.css"
  render "$src/$b.svg" "$out/${b}_dn.png" "$tmp/pressed.css"
  render "$src/$b.svg" "$out/${b}_on.png" "$tmp/on.css"
  render "$src/$b.svg" "$out/${b}_on_dn.png" "$tmp/on-pressed.css"
done
# The background is opaque everywhere.
rsvg-convert -b '#0B0E14' -o "$out/background.png" "$src/background.svg"
for s in pos-track pos-fill vol-track vol-fill; do
  render "$src/$s.svg" "$out/${s//-/_}.png"
done
echo "make-skin: images written to $out"

# The icon from the same sources: a flattened SVG (scalable) and the PNG sizes
# desktops ask for first; the web page's manifest and favicon are the same files.
icons="${2:-$here/../res/web}"
mkdir -p "$icons"
rsvg-convert -f svg -s "$tmp/normal.css" -o "$icons/icon.svg" "$src/icon.svg"
for size in 48 128 256; do
  rsvg-convert -s "$tmp/normal.css" -w "$size" -h "$size" -o "$icons/icon_$size.png" "$src/icon.svg"
done
echo "make-skin: icons written to $icons"
