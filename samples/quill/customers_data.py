#!/usr/bin/env python3
"""Writes customers.dat, the shipped sample CUSTOMERS file (see
customersdictionary.h for the record layout): three customer records in
EBCDIC (code page 37), big-endian, as a mainframe batch job writes them.

    python3 samples/quill/customers_data.py samples/quill/customers.dat
"""
import struct
import sys


def text(s, width):
    return s.ljust(width).encode("cp037")


def packed(value, size, signed):
    digits = str(abs(value)).rjust(2 * size - 1, "0")
    sign = 0xF if not signed else (0xD if value < 0 else 0xC)
    nibbles = [int(d) for d in digits] + [sign]
    return bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def zoned(value, size, signed):
    digits = str(abs(value)).rjust(size, "0")
    out = bytearray(0xF0 | int(d) for d in digits)
    if signed:
        out[-1] = (0xD0 if value < 0 else 0xC0) | int(digits[-1])
    return bytes(out)


HEX_FLOATS = {1.5: 0x41180000, 0.25: 0x40400000, 2.0: 0x41200000}


def record(cid, name, initial, active, balance_cents, credit, rating, opened, txns, contact):
    out = text("CU", 2) + struct.pack(">I", cid) + text(name, 20) + text(initial, 1)
    out += text("Y" if active else "N", 1)
    out += packed(balance_cents, 5, True) + zoned(credit, 7, True)
    out += struct.pack(">I", HEX_FLOATS[rating]) + packed(opened, 5, False)
    out += struct.pack(">h", len(txns))
    for date, cents, kind in txns:
        out += zoned(date, 8, False) + packed(cents, 4, True) + text(kind, 1)
    return out + text(contact, 28)


def main(path):
    data = record(1001, "ALICE MARTIN", "J", True, 1234567, 5000, 1.5, 20190315,
                  [(20240131, -25000, "D"), (20240215, 120050, "C")], "044" + "20 7946 0018")
    data += record(1002, "BOB STONE", " ", False, -9810, -250, 0.25, 20201102, [],
                   "12 HIGH STREET      AB1 2CD")
    data += record(1003, "CAROL WHITE", "Q", True, 0, 0, 2.0, 20230701,
                   [(20240301, 7525, "C")], "001" + "555 010 0236")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
