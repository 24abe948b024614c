"""Prints arithmetic cases with results computed by Python's own integers.

Each line: operation, operands and expected result in hex. Operands cover every bit size up
to 1056 (every few sizes for the slower operations) and sizes up to 4128 in steps, with
digit patterns that stress the quotient estimate and the reductions (all ones, single high
bits, runs of zero digits).
"""
import random
import sys

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)


def operand(bits):
    kind = rng.randrange(6)
    if kind == 0:
        return (1 << bits) - 1
    if kind == 1:
        return 1 << (bits - 1)
    if kind == 2:
        value = 0
        for _ in range((bits + 31) // 32):
            value = (value << 32) | rng.choice([0, 0xFFFFFFFF, 0x80000000, rng.getrandbits(32)])
        value &= (1 << bits) - 1
        return value | (1 << (bits - 1))
    return rng.getrandbits(bits) | (1 << (bits - 1))


def emit(op, *values):
    print(op, *("%x" % v for v in values))


for bits in range(1, 1057):
    a, b = operand(bits), operand(rng.randint(1, 1056))
    emit("mul", a, b, a * b)
    dividend = operand(rng.randint(1, 2112))
    emit("div", dividend, a, dividend // a, dividend % a)
    if bits % 7 == 0 or bits in (1, 2, 31, 32, 33, 64, 512, 1024, 1055, 1056):
        m = operand(bits)
        if m > 1:
            base, exponent = rng.getrandbits(bits), operand(rng.randint(1, bits))
            emit("modexp", base, exponent, m, pow(base, exponent, m))
    if bits % 5 == 0 and bits > 1:
        m = operand(bits) | 1
        while True:
            x = rng.getrandbits(bits) % m
            try:
                emit("modinv", x, m, pow(x, -1, m))
                break
            except ValueError:
                continue


# The larger moduli of keys and groups, odd as theirs are, and every size between in steps;
# an even one with a short exponent, which takes the division route.
# Exponents of full length for the key sizes, shorter ones between, so the run stays quick.
for bits in sorted(set(range(1057, 4129, 255)) | {1536, 2047, 2048, 2049, 3072, 4095, 4096, 4128}):
    a, b = operand(bits), operand(rng.randint(1, 4128))
    emit("mul", a, b, a * b)
    dividend = operand(rng.randint(1, 8256))
    emit("div", dividend, a, dividend // a, dividend % a)
    m = operand(bits) | 1
    length = bits if bits in (2048, 3072, 4096) else rng.randint(1, 700)
    base, exponent = rng.getrandbits(bits), operand(length)
    emit("modexp", base, exponent, m, pow(base, exponent, m))
    m = operand(bits) & ~1
    base, exponent = rng.getrandbits(bits) % m, operand(rng.randint(1, 64))
    emit("modexp", base, exponent, m, pow(base, exponent, m))
