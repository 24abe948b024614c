"""Prints pairs of exponentiations with results computed by Python's pow.

Each line: the digit count (32-bit digits) of both moduli and exponents, then for each of the
two: modulus, base and exponent, and the result, in hex. The moduli are odd and of the
lengths the paired kernel serves (and a few it does not), from the largest of their length
(all ones, the tightest for unreduced products) down to ones whose top digit is small.
"""
import random
import sys

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)


def modulus(bits, kind):
    return {
        "ones": (1 << bits) - 1,
        "top": (1 << (bits - 1)) | 1,
        "short": rng.getrandbits(bits - 40) | (1 << (bits - 41)) | 1,
        "random": rng.getrandbits(bits) | (1 << (bits - 1)) | 1,
    }[kind]


def base(m, kind):
    return {
        "zero": 0,
        "one": 1,
        "last": m - 1,
        # Digits of all ones, whose carries ripple through the normalisation.
        "ones": (1 << (m.bit_length() - 1)) - 1,
        "long": rng.getrandbits(m.bit_length() + 31),
    }[kind]


def exponent(bits, kind):
    return {"zero": 0, "one": 1, "ones": (1 << bits) - 1, "full": rng.getrandbits(bits)}[kind]


# (modulus, base, exponent) of one half; a line pairs each with the next.
HALVES = [
    ("ones", "ones", "one"),
    ("ones", "last", "ones"),
    ("top", "zero", "full"),
    ("short", "long", "full"),
    ("random", "one", "zero"),
    ("random", "long", "full"),
    ("ones", "ones", "full"),
]


def emit(digits, halves):
    fields = []
    for bits, (m_kind, b_kind, e_kind) in halves:
        m = modulus(bits, m_kind)
        b, e = base(m, b_kind), exponent(32 * digits, e_kind)
        fields += [m, b, e, pow(b, e, m)]
    print(digits, *("%x" % v for v in fields))


for bits in (512, 1024, 2048):
    for i, half in enumerate(HALVES):
        emit(bits // 32, [(bits, half), (bits, HALVES[(i + 1) % len(HALVES)])])
# A length the kernel does not serve, and two moduli of different limb counts.
emit(24, [(768, HALVES[5]), (768, HALVES[1])])
emit(32, [(1024, HALVES[5]), (1000, HALVES[3])])
