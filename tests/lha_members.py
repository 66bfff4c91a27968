"""LHA level-0 archives around the engine's packed blocks, read through
libarchive (Debian libarchive13, through ctypes): a packed block is -lh5-
data, so an outside reader can unpack it."""
import ctypes
import ctypes.util
import struct

ARCHIVE_OK, ARCHIVE_EOF = 0, 1


def load_libarchive():
    for name in ("libarchive.so.13", ctypes.util.find_library("archive")):
        if not name:
            continue
        try:
            lib = ctypes.CDLL(name)
        except OSError:
            continue
        lib.archive_read_new.restype = ctypes.c_void_p
        for function in ("archive_read_support_format_lha", "archive_read_free"):
            getattr(lib, function).argtypes = [ctypes.c_void_p]
        lib.archive_read_open_memory.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.archive_read_next_header.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
        lib.archive_read_data.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
        lib.archive_read_data.restype = ctypes.c_ssize_t
        lib.archive_error_string.argtypes = [ctypes.c_void_p]
        lib.archive_error_string.restype = ctypes.c_char_p
        return lib
    return None


def crc16(data):
    """CRC-16 of LHA: polynomial 0x8005 reflected (0xA001), start 0."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lha_archive(name, block, original):
    """One level-0 member holding a packed block's data, then the end mark."""
    unpacked, stored = struct.unpack(">II", block[:8])
    data = block[8:]
    assert stored == len(data) and unpacked == len(original)
    method = b"-lh0-" if stored == unpacked else b"-lh5-"
    file_name = name.encode()
    date = ((2026 - 1980) << 9) | (12 << 5) | 14
    rest = (method + struct.pack("<IIHHBBB", stored, unpacked, 0, date, 0x20, 0, len(file_name))
            + file_name + struct.pack("<H", crc16(original)))
    return bytes([len(rest), sum(rest) & 0xFF]) + rest + data + b"\x00"


def extract(lib, archive):
    handle = lib.archive_read_new()
    try:
        lib.archive_read_support_format_lha(handle)
        buffer = ctypes.create_string_buffer(archive, len(archive))
        if lib.archive_read_open_memory(handle, buffer, len(archive)) != ARCHIVE_OK:
            return None, lib.archive_error_string(handle)
        entry = ctypes.c_void_p()
        if lib.archive_read_next_header(handle, ctypes.byref(entry)) != ARCHIVE_OK:
            return None, lib.archive_error_string(handle)
        out = bytearray()
        chunk = ctypes.create_string_buffer(65536)
        while True:
            n = lib.archive_read_data(handle, chunk, len(chunk))
            if n < 0:
                return None, lib.archive_error_string(handle)
            if n == 0:
                return bytes(out), None
            out += chunk.raw[:n]
    finally:
        lib.archive_read_free(handle)
