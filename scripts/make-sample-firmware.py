#!/usr/bin/env python3
"""Writes the sample controller firmware images of this project as Intel HEX.

The images are for the simulated kit (padscope-demo and the tests): program
bytes from 0x7C0 to 0x3FFB, and the firmware information block that the
kit's application reads its version from, in the last four bytes of the
flash: 0x3FFC 'F', 0x3FFD 'V', 0x3FFE version major, 0x3FFF version minor.
Like a compiler's output, a file also holds a reset vector at 0x0000 (the
bootloader's rows, which the utility does not program) and configuration
bytes above 64 KiB behind an extended linear address record.

    scripts/make-sample-firmware.py [output folder]   (default tests/fixtures/firmware)
"""
import os
import sys

START, END = 0x7C0, 0x4000
VERSION_BLOCK = 0x3FFC
SAMPLES = [(2, 17), (3, 0)]


def record(address, rtype, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper() + "\n"


def program(major, minor):
    image = bytearray()
    state = major * 256 + minor + 0x5EED
    for _ in range(START, VERSION_BLOCK):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        image.append((state >> 16) & 0xFF)
    image += b"FV" + bytes([major, minor])
    return image


def hex_file(major, minor):
    lines = [record(0x0000, 0x04, [0x00, 0x00]),
             record(0x0000, 0x00, [0xEF, 0x07, 0xF0, 0x03])]  # reset vector: the bootloader's row
    image = program(major, minor)
    for offset in range(0, len(image), 16):
        lines.append(record(START + offset, 0x00, image[offset:offset + 16]))
    lines.append(record(0x0000, 0x04, [0x00, 0x30]))  # configuration bytes at 0x300000
    lines.append(record(0x0000, 0x00, [0x00, 0x22, 0x1F, 0x3C]))
    lines.append(record(0x0000, 0x01, []))
    return "".join(lines)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "firmware")
    os.makedirs(folder, exist_ok=True)
    for major, minor in SAMPLES:
        path = os.path.join(folder, "firmware-%d.%d.hex" % (major, minor))
        with open(path, "w", newline="\n") as f:
            f.write(hex_file(major, minor))
        print(path)


if __name__ == "__main__":
    main()
