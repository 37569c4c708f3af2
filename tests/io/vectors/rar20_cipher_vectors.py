#!/usr/bin/env python3
"""Known answers of the RAR 2.0 cipher, computed here from the format's
description alone (key words, substitution table, CRC32 table, key setup,
rounds, key update), independently of the extractor's C++ code.

Prints one row per password, {"password", plaintext hex, ciphertext hex},
as the cipher test keeps them (one string literal per block): three blocks each, encrypted in stream order
right after the key setup.
"""

INITIAL_KEYS = [0xD3A3B879, 0x3F6D12F7, 0x7515A235, 0xA4E7F123]
INITIAL_TABLE = [
    215, 19, 149, 35, 73, 197, 192, 205, 249, 28, 16, 119, 48, 221, 2, 42,
    232, 1, 177, 233, 14, 88, 219, 25, 223, 195, 244, 90, 87, 239, 153, 137,
    255, 199, 147, 70, 92, 66, 246, 13, 216, 40, 62, 29, 217, 230, 86, 6,
    71, 24, 171, 196, 101, 113, 218, 123, 93, 91, 163, 178, 202, 67, 44, 235,
    107, 250, 75, 234, 49, 167, 125, 211, 83, 114, 157, 144, 32, 193, 143, 36,
    158, 124, 247, 187, 89, 214, 141, 47, 121, 228, 61, 130, 213, 194, 174, 251,
    97, 110, 54, 229, 115, 57, 152, 94, 105, 243, 212, 55, 209, 245, 63, 11,
    164, 200, 31, 156, 81, 176, 227, 21, 76, 99, 139, 188, 127, 17, 248, 51,
    207, 120, 189, 210, 8, 226, 41, 72, 183, 203, 135, 165, 166, 60, 98, 7,
    122, 38, 155, 170, 69, 172, 252, 238, 39, 134, 59, 128, 236, 27, 240, 80,
    131, 3, 85, 206, 145, 79, 154, 142, 159, 220, 201, 133, 74, 64, 20, 129,
    224, 185, 138, 103, 173, 182, 43, 34, 254, 82, 198, 151, 231, 180, 58, 10,
    118, 26, 102, 12, 50, 132, 22, 191, 136, 111, 162, 179, 45, 4, 148, 108,
    161, 56, 78, 126, 242, 222, 15, 175, 146, 23, 33, 241, 181, 190, 77, 225,
    0, 46, 169, 186, 68, 95, 237, 65, 53, 208, 253, 168, 9, 18, 100, 52,
    116, 184, 160, 96, 109, 37, 30, 106, 140, 104, 150, 5, 204, 117, 112, 84,
]
MASK = 0xFFFFFFFF


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


CRC = crc_table()


def rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & MASK


class Cipher:
    def __init__(self, password: bytes):
        work = bytearray(256)
        work[: len(password)] = password
        self.keys = list(INITIAL_KEYS)
        self.table = list(INITIAL_TABLE)
        for j in range(256):
            for i in range(0, len(password), 2):
                x = CRC[(work[i] - j) & 0xFF] & 0xFF
                y = CRC[(work[i + 1] + j) & 0xFF] & 0xFF
                k = 1
                while x != y:
                    a, b = x, (x + i + k) & 0xFF
                    self.table[a], self.table[b] = self.table[b], self.table[a]
                    x = (x + 1) & 0xFF
                    k += 1
        for i in range(0, len(password), 16):
            work[i : i + 16] = self.encrypt_block(bytes(work[i : i + 16]))

    def substitute(self, x):
        return sum(self.table[(x >> s) & 0xFF] << s for s in (0, 8, 16, 24))

    def update_keys(self, block):
        for m in range(4):
            for j in range(4):
                self.keys[j] ^= CRC[block[4 * m + j]]

    def encrypt_block(self, block):
        w = [int.from_bytes(block[4 * n : 4 * n + 4], "little") for n in range(4)]
        a, b, c, d = (w[n] ^ self.keys[n] for n in range(4))
        for r in range(32):
            k = self.keys[r % 4]
            t1 = ((c + rotl(d, 11)) & MASK) ^ k
            t2 = ((d ^ rotl(c, 17)) + k) & MASK
            a, b, c, d = c, d, a ^ self.substitute(t1), b ^ self.substitute(t2)
        out = [c ^ self.keys[0], d ^ self.keys[1], a ^ self.keys[2], b ^ self.keys[3]]
        cipher = b"".join(v.to_bytes(4, "little") for v in out)
        self.update_keys(cipher)
        return cipher


PASSWORDS = [b"x", b"Tr0ub4dr", b"correct horse bat"]
PLAINTEXT = bytes(16) + bytes(range(16)) + b"Qorvik's archive"


def blocks(data):
    """One string literal per 16-byte block, in hex."""
    return "\n ".join(f'"{data[i : i + 16].hex()}"' for i in range(0, len(data), 16))


def main():
    for password in PASSWORDS:
        cipher = Cipher(password)
        encrypted = b"".join(cipher.encrypt_block(PLAINTEXT[i : i + 16]) for i in range(0, 48, 16))
        print(f'{{"{password.decode()}",\n {blocks(PLAINTEXT)},\n {blocks(encrypted)}}},')


if __name__ == "__main__":
    main()
