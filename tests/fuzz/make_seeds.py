#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/NAME/."""
import io
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def raw_image(sides, tracks, spt):
    out = bytearray()
    for t in range(tracks):
        for h in range(sides):
            for s in range(1, spt + 1):
                out += bytes(((t * 7 + h * 3 + s + i) & 0xFF) if i % 64 else 0xE5 for i in range(512))
    return out


def boot_sector(image, sides, spt, total):
    image[0x13:0x15] = struct.pack("<H", total)
    image[0x18:0x1A] = struct.pack("<H", spt)
    image[0x1A:0x1C] = struct.pack("<H", sides)
    return image


def msa(image, sides, tracks, spt):
    out = bytearray(struct.pack(">5H", 0x0E0F, spt, sides - 1, 0, tracks - 1))
    size = spt * 512
    for i in range(sides * tracks):
        track = image[i * size:(i + 1) * size]
        packed = bytearray()
        at = 0
        while at < size:
            c = track[at]
            run = 1
            while at + run < size and track[at + run] == c:
                run += 1
            if run > 4 or c == 0xE5:
                packed += bytes((0xE5, c)) + struct.pack(">H", run)
                at += run
            else:
                packed.append(c)
                at += 1
        if len(packed) < size:
            out += struct.pack(">H", len(packed)) + packed
        else:
            out += struct.pack(">H", size) + track
    return bytes(out)


def dim(image, sides, tracks, spt):
    header = bytearray(32)
    header[0:2] = struct.pack("<H", 0x4242)
    header[0x08:0x0A] = struct.pack("<H", spt)
    header[0x0C:0x0E] = struct.pack("<H", tracks - 1)
    header[0x0E:0x10] = struct.pack("<H", sides)
    return bytes(header) + bytes(image)


def fdi(tracks, sides, descriptors, data):
    header = bytearray(0x200)
    header[0:25] = b"Formatted Disk Image file"
    header[0x8E:0x90] = struct.pack(">H", tracks - 1)
    header[0x90] = (sides - 1) & 0xFF
    for i, (kind, pages) in enumerate(descriptors):
        header[0x98 + 2 * i] = kind
        header[0x99 + 2 * i] = pages
    return bytes(header) + bytes(data)


def mfm_track(track, side, sectors):
    cmds = bytearray(b"\x00")
    cmds += b"\x08\x00\x10"  # a gap
    for s in sectors:
        if s % 3 == 0:
            cmds += bytes((0x15, s, 0x19)) + bytes((s + i) & 0xFF for i in range(512))
        elif s % 3 == 1:
            cmds += bytes((0x1D, s)) + bytes((s * 5 + i) & 0xFF for i in range(512))
        else:
            cmds += bytes((0x1C, track, side | 0x80, s, 1)) + bytes(range(256))
    cmds += b"\xFF"
    pages = (len(cmds) + 255) // 256
    return bytes(cmds) + bytes(pages * 256 - len(cmds)), pages


def fdi_seed():
    descriptors, data = [], bytearray()
    img = raw_image(1, 1, 10)
    data += img[:9 * 512]
    descriptors.append((3, 18))
    data += img[:10 * 512]
    descriptors.append((4, 20))
    trk, pages = mfm_track(1, 0, [1, 2, 3, 4])
    data += trk
    descriptors.append((0xE2, pages))
    trk, pages = mfm_track(1, 1, [5, 6])
    data += trk
    descriptors.append((0xE2, pages))
    return fdi(2, 2, descriptors, data)


def formatted_track(track, side, spt):
    raw = bytearray(b"\x4E" * 60)
    for s in range(1, spt + 1):
        raw += b"\x00" * 12 + b"\xF5\xF5\xF5\xFE" + bytes((track, side, s, 2)) + b"\xF7" + b"\x4E" * 22
        raw += b"\x00" * 12 + b"\xF5\xF5\xF5\xFB" + bytes((s * 9 + i) & 0xFF for i in range(512)) + b"\xF7"
        raw += b"\x4E" * 40
    raw += b"\x4E" * max(0, 6250 - len(raw))
    return bytes(raw[:6250])


def zip_archive(members, compression):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        for name, data in members:
            z.writestr(name, data)
    return buf.getvalue()


def raw_deflate(data, level, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def fdc_body(version, fields, port_a=0x05, stx_state=None):
    """An "FDC!" chunk body: the version, the 15 controller fields, then port A
    (version 2 on) and the STX flag with its state block (version 3 on)."""
    out = struct.pack("<16I", version, *[f & 0xFFFFFFFF for f in fields])
    if version >= 2:
        out += struct.pack("<I", port_a)
    if version >= 3:
        if stx_state is None:
            out += struct.pack("<I", 0)
        else:
            out += struct.pack("<II", 1, len(stx_state)) + stx_state
    return out


def gif_runs(width, runs, scale=1, big=True):
    """A GIF seed of {colour, run} pairs; longer runs are split."""
    out = bytearray(((width - 1) & 0xFF, ((width - 1) >> 8) & 1, 1 | (scale - 1) << 1 | (0x80 if big else 0)))
    for colour, length in runs:
        while length > 0:
            n = min(length, 256 * scale) // scale
            out += bytes((colour, n - 1))
            length -= n * scale
    return bytes(out)


def falling_runs(size, first, top):
    runs, c, total = [], 0, 0
    for n in first:
        runs.append((c, n)); c ^= 1; total += n
    m = top
    while total < size:
        for _ in range(2):
            runs.append((c, m)); c ^= 1; total += m
        m = m - 1 if m > 1 else top
    return runs


def gif_seeds():
    put("gif", "store_full_9_bits", gif_runs(400, falling_runs(32000, [4751, 4721], 96)))
    put("gif", "store_full_10_bits", gif_runs(400, falling_runs(120000, [49, 49], 27)))
    x, current, speckles = 1, 0, bytearray()
    for _ in range(32000):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        v = (x >> 16) & 0x7FFF
        if v % 100 >= 73:
            current = (v // 100) % 11
        speckles.append(current)
    put("gif", "store_full_11_bits", bytes((399 & 0xFF, 1, 0x80)) + bytes(speckles[:16000]))
    put("gif", "one_colour", gif_runs(400, [(5, 2048)], 8, big=False))
    put("gif", "tiny_coloured", bytes((2, 0, 0x40, 0, 1, 2, 2, 1, 0)))


def fixed_zip(members, compression):
    """A ZIP archive whose bytes do not depend on the day it is made."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        for name, data in members:
            z.writestr(zipfile.ZipInfo(name, (2000, 1, 1, 0, 0, 0)), data, compression)
    return buf.getvalue()


def settings_seeds():
    """INI and registry files; "tos.img" and "cart.img" are files the targets make."""
    put("ini", "hand_edited.ini",
        b"; my settings\r\n\r\n[ROMS]\r\nCount=3\r\nROM2=tos.img\r\nActive2=1\r\nROM1=cart.img\r\n"
        b"Active1=1\r\nROM0=missing.img\r\nActive0=0\r\n\r\n[Graphics]\r\n; keep\r\nFrameSkip=4\r\n"
        b"ForceVBLSync=1\r\nbFullscreen=1\r\nMine=x\r\n\r\n[Machine]\r\nRAMSize=6\r\nbDacSound=0\r\n"
        b"g_softwareMode=3\r\n[Disks]\r\nDriveA=/disks/game.st\r\nDirectory=/disks/\r\n[Other]\r\nk = v \r\n")
    put("ini", "hostile.ini",
        b"[ROMS]\nCount=-2147483648\nROM0=tos.img\nActive0=7\n[Graphics]\nFrameSkip=2147483647\n"
        b"ForceVBLSync=1\nVideoAdapter=-1\nVideoRefresh=-60\n[machine]\nMachine=3\ng_softwareMode=-9\n"
        b"YMSound=99999999999\n[ROMS]\nCount=2\n[Disks]\nFloppyAProtected=2\nDriveA=a\rb\n")
    put("ini", "byte_order_mark.ini",
        b"\xef\xbb\xbf[ROMS]\r\r\nCount=1\r\r\nROM0=tos.img\r\r\nActive0=1\r\n[Graphics]\r\nFrameSkip=3\r\r\n")
    put("registry", "byte_order_mark.reg",
        b"\xef\xbb\xbf[\"Machine\"]\r\n\"RAMSize\"=dword:00000001\r\n[\"ROMS\"]\n\"Count\"=dword:00000001\n"
        b"\"ROM0\"=\"tos.img\"\n\"Active0\"=dword:00000001\n")
    put("registry", "saved.reg",
        b"; Ostra settings\n[\"ROMS\"]\n\"Count\"=dword:00000002\n\"ROM1\"=\"tos.img\"\n"
        b"\"Active1\"=dword:00000001\n\"ROM0\"=\"cart.img\"\n\"Active0\"=dword:00000001\n"
        b"[\"Graphics\"]\n\"FrameSkip\"=dword:00000003\n\"bFullscreen\"=dword:00000001\n"
        b"[\"Machine\"]\n\"bDACSound\"=dword:00000000\n\"g_softwareMode\"=dword:00000002\n"
        b"[\"Disks\"]\n\"DriveA\"=\"/disks/a\\x0d\\\"b\\\\.st\"\n")
    put("registry", "hostile.reg",
        b"[\"ROMS\"]\n\"Count\"=dword:80000000\n\"ROM0\"=dword:00000001\n[\"graphics\"]\n"
        b"\"FrameSkip\"=dword:7fffffff\n\"VideoAdapter\"=dword:ffffffff\n\"bConfirmQuit\"=\"1\"\n"
        b"[\"Machine\"\n\"Machine\"=dword:00000003\n[\"Disks\"]\n\"DriveA\"=\"" + b"a" * 600 + b"\"\n")


def tos_image(branch, base, size, version=(1, 0)):
    header = struct.pack(">HBB4xI", branch, version[0], version[1], base)
    header += bytes(0x18 - len(header)) + bytes((0x11, 0x20, 0x19, 0x85)) + struct.pack(">H", 5)
    return header + bytes((i * 13) & 0xFF for i in range(size - len(header)))


def rom_seeds():
    put("rom", "tos100.img", tos_image(0x602E, 0xFC0000, 4096))
    put("rom", "tos206.img", tos_image(0x601E, 0xE00000, 2048, (2, 6)))
    put("rom", "base_in_io.img", tos_image(0x602E, 0xFF0000, 1024))
    put("rom", "odd_length.img", tos_image(0x602E, 0xFC0000, 77))
    put("rom", "diagnostic.img", b"\xfa\x52\x23\x5f" + bytes(range(256)) * 4)
    put("rom", "cartridge.img", b"\xab\xcd\xef\x42" + bytes(range(255)) * 3)
    put("rom", "short.img", b"\x60\x2e\x01")


def diskfile_seeds():
    image = bytes(raw_image(1, 1, 9))
    put("diskfile", "stored.zip", fixed_zip([("A.ST", image), ("b.msa", msa(raw_image(1, 1, 9), 1, 1, 9))],
                                            zipfile.ZIP_STORED))
    put("diskfile", "deflated.zip", fixed_zip([("Disk.st", image), ("readme.txt", b"hello " * 50)],
                                              zipfile.ZIP_DEFLATED))
    put("diskfile", "plain.st", image)


def main():
    settings_seeds()
    rom_seeds()
    diskfile_seeds()
    # Disk images.
    small = raw_image(1, 1, 9)
    put("image", "raw_by_size.st", bytes(small))
    boot = boot_sector(raw_image(2, 2, 9), 2, 9, 36)
    put("image", "raw_by_boot.st", bytes(boot))
    put("image", "small.msa", msa(raw_image(2, 2, 9), 2, 2, 9))
    put("image", "small.dim", dim(raw_image(1, 2, 9), 1, 2, 9))
    put("image", "small.fdi", fdi_seed())
    put("image", "header.stx", b"RSY\x00" + bytes(508))
    # FDI after its signature.
    put("fdi", "mixed.fdi", fdi_seed()[25:])
    trk, pages = mfm_track(0, 0, [3])
    put("fdi", "one_mfm.fdi", fdi(1, 1, [(0xE2, pages)], trk)[25:])
    # ZIP archives.
    image = bytes(raw_image(1, 1, 9))
    put("zip", "stored.zip", zip_archive([("A.ST", image), ("b.msa", msa(raw_image(1, 1, 9), 1, 1, 9))],
                                         zipfile.ZIP_STORED))
    put("zip", "deflated.zip", zip_archive([("DISK.ST", image), ("readme.txt", b"hello " * 50)],
                                           zipfile.ZIP_DEFLATED))
    put("zip", "plain.st", image)
    # DEFLATE streams (first byte even: the stream follows) and plain data to
    # be compressed (first byte odd).
    text = b"".join(b"line %d of a fairly repetitive text\n" % i for i in range(120))
    for level in (0, 1, 6, 9):
        put("inflate", "level%d" % level, b"\x00" + raw_deflate(text, level))
    put("inflate", "fixed", b"\x00" + raw_deflate(text, 6, zlib.Z_FIXED))
    put("inflate", "huffman", b"\x00" + raw_deflate(bytes(range(256)) * 8, 6, zlib.Z_HUFFMAN_ONLY))
    put("inflate", "compress_text", b"\x01\x06" + text[:2000])
    put("inflate", "compress_binary", b"\x01\x2b" + bytes(raw_image(1, 1, 1))[:512])
    put("inflate", "empty_stored", b"\x00\x01\x00\x00\xff\xff")
    # Raw tracks: four bytes of geometry, then the track.
    put("track", "nine_sectors", bytes((1, 8, 79, 0)) + formatted_track(0, 0, 9))
    put("track", "ten_sectors_side1", bytes((1, 9, 79, 0x80 | 5)) + formatted_track(5, 1, 10))
    put("track", "eleven_sectors", bytes((0, 10, 10, 2)) + formatted_track(2, 0, 11))
    # Controller snapshot bodies: pendingTime, pendingEvent, motorOn, track,
    # sector, data, status, completionStatus, stepDirection, dmaAddress,
    # pending DMA address, dmaWrite, dmaDisabled, sectorCount, sectorsRemaining.
    idle = [0, 0, 0, 0, 1, 0, 0, 0, 1, 0x10000, -1, 0, 0, 1, 0]
    reading = [90000, 3, 1, 5, 4, 5, 0x81, 0x80, 1, 0x20000, 0x20200, 0, 0, 9, 6]
    motor_off = [140000, 2, 1, 79, 9, 79, 0xA0, 0xA0, 1, 0xFFFFF0, -1, 1, 0, 2, 0]
    put("fdc", "version1", fdc_body(1, idle))
    put("fdc", "version2", fdc_body(2, motor_off, 0x04))
    put("fdc", "version3_reading", fdc_body(3, reading))
    put("fdc", "version3_stx", fdc_body(3, idle, 0x05, bytes(range(24))))
    # Pictures for the GIF writer.
    gif_seeds()


if __name__ == "__main__":
    main()
