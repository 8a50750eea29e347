#!/usr/bin/env python3
"""Writes the seed corpora of the image, report, discovery and port fuzz
targets into fuzz/corpus/. Small images of each common variant of each format
(JPEG seeds need cjpeg from libjpeg-turbo-progs). Run from anywhere:
    python3 fuzz/make-seeds.py
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
W, H = 7, 5  # odd sizes reach the row padding and partial bytes


def put(folder, name, data):
    d = os.path.join(CORPUS, folder)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def rgb(x, y):
    return (x * 36) & 255, (y * 50) & 255, ((x + y) * 20) & 255


# --- PNG ---
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(colour_type, depth, rows, extra=b"", interlace=0, palette=None, trns=None):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, interlace))
    if palette:
        out += chunk(b"PLTE", palette)
    if trns:
        out += chunk(b"tRNS", trns)
    out += extra
    if interlace:
        rows = adam7(rows, len(rows[0]) // W)
    raw = b"".join(b"\x00" + r for r in rows)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def adam7(rows, bytes_per_pixel):
    """The rows of the seven interlace passes (whole-byte pixels only)."""
    out = []
    for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]:
        for y in range(y0, H, dy):
            px = [rows[y][x * bytes_per_pixel:(x + 1) * bytes_per_pixel] for x in range(x0, W, dx)]
            if px:
                out.append(b"".join(px))
    return out


def pack_bits(values, depth):
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def png_seeds():
    put("png", "rgb8.png", png(2, 8, [bytes(c for x in range(W) for c in rgb(x, y)) for y in range(H)]))
    put("png", "rgba8_text.png", png(6, 8, [bytes(c for x in range(W) for c in rgb(x, y) + (x * 30,)) for y in range(H)],
                                     extra=chunk(b"tEXt", b"Comment\x00seed") + chunk(b"gAMA", struct.pack(">I", 45455))))
    put("png", "rgba16.png", png(6, 16, [b"".join(struct.pack(">HHHH", x * 9000, y * 9000, 100, 65535) for x in range(W)) for y in range(H)]))
    put("png", "gray1.png", png(0, 1, [pack_bits([(x + y) & 1 for x in range(W)], 1) for y in range(H)]))
    put("png", "graya8_interlaced.png", png(4, 8, [bytes(v for x in range(W) for v in (x * 30, 200)) for y in range(H)], interlace=1))
    pal = bytes(c for i in range(4) for c in (i * 60, 255 - i * 60, 128))
    put("png", "palette2_trns.png", png(3, 2, [pack_bits([(x + y) % 4 for x in range(W)], 2) for y in range(H)], palette=pal, trns=b"\x00\x80"))
    put("png", "ztxt_itxt.png", png(0, 8, [bytes(x * 30 for x in range(W)) for y in range(H)],
                                    extra=chunk(b"zTXt", b"k\x00\x00" + zlib.compress(b"z" * 100)) + chunk(b"iTXt", b"k\x00\x00\x00\x00\x00text")))


# --- BMP ---
def bmp(bpp, rows_bottom_up, palette=b"", compression=0, masks=b"", header=40, top_down=False, data=None):
    pixel_data = data if data is not None else b"".join(rows_bottom_up)
    if header == 12:
        dib = struct.pack("<IHHHH", 12, W, H, 1, bpp)
    else:
        dib = struct.pack("<IiiHHIIiiII", header, W, -H if top_down else H, 1, bpp, compression, len(pixel_data), 2835, 2835,
                          len(palette) // 4 if palette else 0, 0)
        dib += masks
        dib += b"\x00" * (header - len(dib)) if header > len(dib) else b""
    offset = 14 + len(dib) + (0 if header != 40 else 0) + len(palette)
    if header == 40 and compression == 3:
        offset = 14 + len(dib) + len(palette)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixel_data), 0, 0, offset)
    return head + dib + palette + pixel_data


def pad(row):
    return row + b"\x00" * ((4 - len(row) % 4) % 4)


def bmp_seeds():
    rows24 = [pad(bytes(c for x in range(W) for c in reversed(rgb(x, y)))) for y in range(H)]
    put("bmp", "rgb24.bmp", bmp(24, rows24))
    put("bmp", "rgb24_topdown.bmp", bmp(24, rows24, top_down=True))
    put("bmp", "core12_24.bmp", bmp(24, rows24, header=12))
    rows32 = [b"".join(struct.pack("<I", (x * 30 << 24) | (r << 16) | (g << 8) | b) for x, (r, g, b) in ((x, rgb(x, y)) for x in range(W))) for y in range(H)]
    put("bmp", "rgb32.bmp", bmp(32, rows32))
    put("bmp", "argb32_v4.bmp", bmp(32, rows32, compression=3, header=108,
                                    masks=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)))
    put("bmp", "rgb565.bmp", bmp(16, [pad(b"".join(struct.pack("<H", (x << 11) | (y << 5) | x) for x in range(W))) for y in range(H)],
                                 compression=3, masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
    put("bmp", "rgb555.bmp", bmp(16, [pad(b"".join(struct.pack("<H", (x << 10) | (y << 5) | x) for x in range(W))) for y in range(H)]))
    pal = b"".join(bytes((i * 16 & 255, 255 - i * 16 & 255, i * 7 & 255, 0)) for i in range(16))
    put("bmp", "pal1.bmp", bmp(1, [pad(pack_bits([(x + y) & 1 for x in range(W)], 1)) for y in range(H)], palette=pal[:8]))
    put("bmp", "pal4.bmp", bmp(4, [pad(pack_bits([(x + y) % 16 for x in range(W)], 4)) for y in range(H)], palette=pal))
    pal8 = b"".join(bytes((i, 255 - i, i // 2, 0)) for i in range(256))
    put("bmp", "pal8.bmp", bmp(8, [pad(bytes((x * 20 + y) & 255 for x in range(W))) for y in range(H)], palette=pal8))
    # RLE8: a run, literal pixels, a delta, end of line, end of bitmap.
    rle8 = b"".join(bytes((W, y * 9)) + b"\x00\x00" for y in range(H - 2)) + b"\x00\x03\x01\x02\x03\x00" + b"\x00\x02\x01\x00" + b"\x00\x00" + b"\x00\x01"
    put("bmp", "rle8.bmp", bmp(8, None, palette=pal8, compression=1, data=rle8))
    rle4 = b"".join(bytes((W, 0x12 + y)) + b"\x00\x00" for y in range(H - 1)) + b"\x00\x03\x12\x30\x00\x00\x00\x01"
    put("bmp", "rle4.bmp", bmp(4, None, palette=pal, compression=2, data=rle4))


# --- GIF ---
def lzw(indices, min_code):
    """Plain LZW with a clear code before every pixel pair: simple and valid."""
    clear, end = 1 << min_code, (1 << min_code) + 1
    size = min_code + 1
    codes = []
    for i, v in enumerate(indices):
        if i % 2 == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(end)
    bits, acc, n, out = size, 0, 0, bytearray()
    since_clear = 0
    for c in codes:
        if c == clear:
            bits, since_clear = min_code + 1, 0
        acc |= c << n
        n += bits
        while n >= 8:
            out.append(acc & 255)
            acc >>= 8
            n -= 8
        if c != clear:
            since_clear += 1
    if n:
        out.append(acc & 255)
    blocks = b"".join(bytes((len(out[i:i + 255]),)) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return bytes((min_code,)) + blocks + b"\x00"


def gif(interlace=False, transparent=None, local=False, frames=1):
    pal = bytes(c for i in range(4) for c in (i * 80, 255 - i * 80, 40))
    out = b"GIF89a" + struct.pack("<HHBBB", W, H, 0x80 | 0x01 if not local else 0, 0, 0) + (pal if not local else b"")
    out += b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in range(frames):
        if transparent is not None:
            out += b"!\xf9\x04\x01\x00\x00" + bytes((transparent,)) + b"\x00"
        flags = (0x40 if interlace else 0) | ((0x80 | 0x01) if local else 0)
        out += b"," + struct.pack("<HHHHB", 0, 0, W, H, flags) + (pal if local else b"")
        out += lzw([(x + y + f) % 4 for y in range(H) for x in range(W)], 2)
    return out + b";"


def gif_seeds():
    put("gif", "plain.gif", gif())
    put("gif", "interlaced.gif", gif(interlace=True))
    put("gif", "transparent.gif", gif(transparent=2))
    put("gif", "local_two_frames.gif", gif(local=True, frames=2))


# --- JPEG (through cjpeg) ---
def jpeg_seeds():
    if not shutil.which("cjpeg"):
        print("cjpeg missing: JPEG seeds kept as they are")
        return
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "in.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (W * 3, H * 3) + bytes(c for y in range(H * 3) for x in range(W * 3) for c in rgb(x, y)))
        pgm = os.path.join(tmp, "in.pgm")
        with open(pgm, "wb") as f:
            f.write(b"P5 %d %d 255\n" % (W * 3, H * 3) + bytes((x * 11 + y * 7) & 255 for y in range(H * 3) for x in range(W * 3)))
        for name, args, src in [("baseline.jpg", [], ppm), ("progressive.jpg", ["-progressive"], ppm),
                                ("grey.jpg", ["-grayscale"], pgm), ("arith.jpg", ["-arithmetic"], ppm),
                                ("restart_444.jpg", ["-restart", "1", "-sample", "1x1"], ppm),
                                ("optimized_q20.jpg", ["-optimize", "-quality", "20"], ppm)]:
            data = subprocess.run(["cjpeg"] + args + [src], check=True, capture_output=True).stdout
            put("jpeg", name, data)


# --- the datagram targets ---
def text_seeds():
    put("report", "session.txt", b"\n".join([
        b"media.app Music Player", b"media.title Artist - Song\nSecond line", b"media.speed 1",
        b"media.shuffle 1", b"media.repeat 0", b"media.pos 42.5 1:02 / 3:45", b"media.volume 80",
        b"media.track 3", b"media.shortlist 1 one\ttwo\tthree\tfour", b"media.connect"]))
    put("report", "extremes.txt", b"\n".join([
        b"media.pos 1e308 x", b"media.volume -1e309", b"media.track 2147483647", b"media.shortlist -2147483648 a\t\t",
        b"media.shortlist 5", b"media.shuffle 1.5", b"media.title", b"media.close", b"media.pos", b"media.speed nan"]))
    put("discovery", "session.txt", b"\x03server;media;127.0.0.2;\n\x00connect;media;127.0.0.2;7000;\n\x00close;media;")
    put("discovery", "strangers.txt", b"\x03server;media;127.0.0.2;\n\x01connect;media;127.0.0.3;7000;\n"
                                      b"\x02close;media;\n\x00CONNECT;media;;99999;\n\x00connect;media;;x;\n\x00close;Media;")
    put("port", "pieces.bin", b"\x05\x00a\x00b\x00c" + b"\x04\x00a\x00\x00b" + b"\x00\x00" + b"\x01\x00\x00")
    put("port", "long.bin", b"\x00\x0c" + bytes((i % 250) + 1 for i in range(3072)))


if __name__ == "__main__":
    png_seeds()
    bmp_seeds()
    gif_seeds()
    jpeg_seeds()
    text_seeds()
