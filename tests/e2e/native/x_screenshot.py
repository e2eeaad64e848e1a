#!/usr/bin/env python3
"""Writes what the X screen shows (or one window of it) as a PNG: x_screenshot.py OUT.png [WINDOW]."""
import ctypes
import ctypes.util
import struct
import sys
import zlib

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("pad", ctypes.c_char * 256)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
window = int(sys.argv[2], 0) if len(sys.argv) > 2 else x11.XDefaultRootWindow(display)
attrs = XWindowAttributes()
if not x11.XGetWindowAttributes(display, window, ctypes.byref(attrs)):
    sys.exit("no such window")
image = x11.XGetImage(display, window, 0, 0, attrs.width, attrs.height, ~0 & 0xFFFFFFFF, 2)  # ZPixmap
if not image:
    sys.exit("the window cannot be read")
img = image.contents
if img.bits_per_pixel != 32:
    sys.exit(f"{img.bits_per_pixel} bits per pixel: not read here")


def shift(mask):
    return (mask & -mask).bit_length() - 1


shifts = [shift(img.red_mask), shift(img.green_mask), shift(img.blue_mask)]
raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
rows = bytearray()
for y in range(img.height):
    rows.append(0)
    line = raw[y * img.bytes_per_line:y * img.bytes_per_line + img.width * 4]
    for (pixel,) in struct.iter_unpack("<I", line):
        rows += bytes(((pixel >> shifts[0]) & 255, (pixel >> shifts[1]) & 255, (pixel >> shifts[2]) & 255))
x11.XCloseDisplay(display)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", img.width, img.height, 8, 2, 0, 0, 0)))
    out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
    out.write(chunk(b"IEND", b""))
