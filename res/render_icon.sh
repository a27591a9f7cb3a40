#!/usr/bin/env bash
# Renders mainframe.svg into mainframe.ico: 256, 128, 48, 32, 24 and 16 pixels, each once
# with 256 colours (8 bits) and once with alpha (32 bits). Needs ImageMagick and python3.
# Run it after changing the drawing, and commit both files.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 256 128 48 32 24 16; do
  convert -background none -density 384 mainframe.svg -resize "${size}x${size}" \
    -depth 8 "rgba:$work/$size-32.rgba"
  convert -background none -density 384 mainframe.svg -resize "${size}x${size}" \
    -channel A -threshold 50% +channel -dither None -colors 255 \
    -depth 8 "rgba:$work/$size-8.rgba"
  convert -size "${size}x${size}" -depth 8 "rgba:$work/$size-32.rgba" "png32:$work/$size-32.png"
done
python3 - "$work" <<'PY'
import os, struct, sys
work = sys.argv[1]
sizes = [256, 128, 48, 32, 24, 16]

def rows(data, size):
    return [data[(size - 1 - y) * size * 4:(size - y) * size * 4] for y in range(size)]

def and_mask(data, size):
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in rows(data, size):
        bits = bytearray(stride)
        for x in range(size):
            if row[x * 4 + 3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bits
    return bytes(out)

def header(size, bpp, colours):
    return struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bpp, 0, 0, 0, 0, colours, 0)

def dib32(data, size):
    pixels = bytearray()
    for row in rows(data, size):
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            pixels += bytes((b, g, r, a))
    return header(size, 32, 0) + bytes(pixels) + and_mask(data, size)

def dib8(data, size):
    palette, index = [], {}
    for i in range(0, len(data), 4):
        rgb = data[i:i + 3]
        if rgb not in index:
            index[rgb] = len(palette)
            palette.append(rgb)
    assert len(palette) <= 256, len(palette)
    table = b''.join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    table += b'\0' * (4 * (256 - len(palette)))
    stride = (size + 3) & ~3
    pixels = bytearray()
    for row in rows(data, size):
        line = bytearray(index[row[x * 4:x * 4 + 3]] for x in range(size))
        pixels += line + b'\0' * (stride - size)
    return header(size, 8, 256) + table + bytes(pixels) + and_mask(data, size)

images = []
for size in sizes:
    raw8 = open(os.path.join(work, f'{size}-8.rgba'), 'rb').read()
    images.append((size, 8, dib8(raw8, size)))
for size in sizes:
    if size == 256:
        blob = open(os.path.join(work, '256-32.png'), 'rb').read()
    else:
        blob = dib32(open(os.path.join(work, f'{size}-32.rgba'), 'rb').read(), size)
    images.append((size, 32, blob))

out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
offset = 6 + 16 * len(images)
for size, bpp, blob in images:
    out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, bpp, len(blob), offset)
    offset += len(blob)
for _, _, blob in images:
    out += blob
open('mainframe.ico', 'wb').write(out)
PY
