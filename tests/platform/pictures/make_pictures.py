#!/usr/bin/env python3
"""Writes the hand-made pictures of this folder (run it here to make them again).

Pictures whose headers claim far more pixels than their bytes can hold, one or
more a format; and real pictures of 2048x2048 in one colour coded as densely as
their format goes: a PNG of one bit a pixel, and a GIF whose LZW codes are each
the longest the table allows.
"""
import struct
import zlib


def bmp(width, height, total=90, depth=24):
    head = b"BM" + struct.pack("<IHHI", total, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, 0, 0, 2835, 2835, 0, 0)
    data = head + info
    return data + b"\x7f" * (total - len(data))


def bmp_run_length_ending_at_once(width, height):
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    end_of_picture = b"\x00\x01"
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, 0, 2835, 2835, 2, 0)
    size = 14 + len(info) + len(palette) + len(end_of_picture)
    head = b"BM" + struct.pack("<IHHI", size, 0, 0, 14 + len(info) + len(palette))
    return head + info + palette + end_of_picture


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_one_row(width, height):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    row = b"\x00" + b"\x40" * (3 * width)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(row, 9)) + png_chunk(b"IEND", b""))


def png_one_bit_flat(width, height):
    header = struct.pack(">IIBBBBB", width, height, 1, 3, 0, 0, 0)
    palette = b"\x20\x60\xc0"
    rows = (b"\x00" + b"\x00" * ((width + 7) // 8)) * height
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"PLTE", palette) +
            png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


def jpeg_segment(marker, data):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data


def jpeg_grey_tables_only(width, height):
    quantisation = jpeg_segment(0xDB, b"\x00" + bytes([1] * 64))
    frame = jpeg_segment(0xC0, b"\x08" + struct.pack(">HH", height, width) + b"\x01\x01\x11\x00")
    dc = jpeg_segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    ac = jpeg_segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    scan = jpeg_segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    return b"\xff\xd8" + quantisation + frame + dc + ac + scan + b"\x00" * 16 + b"\xff\xd9"


def gif(screen, frame, lzw, palette=b"\x00\x00\x00\xff\xff\xff"):
    blocks = b"".join(bytes([len(lzw[i:i + 255])]) + lzw[i:i + 255] for i in range(0, len(lzw), 255))
    return (b"GIF89a" + struct.pack("<HH", *screen) + b"\x80\x00\x00" + palette + b"," +
            struct.pack("<HHHH", 0, 0, *frame) + b"\x00\x02" + blocks + b"\x00;")


def lzw_one_colour(pixels, min_code=2):
    """Each code the longest string the table can give; the table is never cleared."""
    clear = 1 << min_code
    length = {0: 1}
    free, width = clear + 2, min_code + 1
    codes, left, prev = [(clear, width)], pixels, None
    while left > 0:
        if prev is not None and free < 4096 and length[prev] + 1 <= left:
            code = free  # the entry this code defines: the previous string and its first pixel
            length[free] = length[prev] + 1
        else:
            code = max((c for c in length if length[c] <= left), key=lambda c: length[c])
        codes.append((code, width))
        left -= length[code]
        if prev is not None and free < 4096:
            length.setdefault(free, length[prev] + 1)
            free += 1
            if free == 1 << width and width < 12:
                width += 1
        prev = code
    codes.append((clear + 1, width))
    bits = count = 0
    out = bytearray()
    for code, size in codes:
        bits |= code << count
        count += size
        while count >= 8:
            out.append(bits & 255)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 255)
    return bytes(out)


files = {
    "bmp-16776708x3.bmp": bmp(16776708, 3),
    "bmp-8192x8192.bmp": bmp(8192, 8192),
    "bmp-rle-8192x8192.bmp": bmp_run_length_ending_at_once(8192, 8192),
    "png-8192x8192.png": png_one_row(8192, 8192),
    "png-2048x2048-1bit.png": png_one_bit_flat(2048, 2048),
    "jpeg-8192x8192.jpg": jpeg_grey_tables_only(8192, 8192),
    "gif-8192x8192.gif": gif((8192, 8192), (8192, 8192), b"\x84\x8f\xa9\x00"),
    "gif-screen-8192x8192.gif": gif((8192, 8192), (1, 1), b"\x44\x01"),
    "gif-2048x2048-flat.gif": gif((2048, 2048), (2048, 2048), lzw_one_colour(2048 * 2048),
                                  b"\x20\x60\xc0\xff\xff\xff"),
}
for name, data in files.items():
    with open(name, "wb") as out:
        out.write(data)
