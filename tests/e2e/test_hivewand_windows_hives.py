"""hivewand with hives that Windows wrote: load, save and load again, checked through hivex."""
import lzma
import os
import struct
from pathlib import Path

import pytest
from hivex_reader import contents, load_into

ROOT = Path(os.environ.get("QUARTET_SOURCE_DIR", Path(__file__).resolve().parents[2]))
HIVES = Path(os.environ.get("QUARTET_SHARED", ROOT.parent / "shared")) / "data/hives"
NAMES = ["ez_Acronis_0x52_Usrclass.dat", "ez_SAM", "ez_SAM_DUPENAME",
         "pyreg_REORGANIZED_VALUES_TESTS", "regipy_NTUSER-WSL.DAT", "regipy_NTUSER_BAGMRU.DAT"]


def windows_hive(name, tmp_path):
    if not (HIVES / f"{name}.xz").exists():
        pytest.skip(f"Windows hives not found in {HIVES}")
    path = tmp_path / name
    path.write_bytes(lzma.decompress((HIVES / f"{name}.xz").read_bytes()))
    return path


@pytest.mark.parametrize("name", NAMES)
def test_windows_hive_comes_back_exactly(run, tmp_path, name):
    original = windows_hive(name, tmp_path)
    first = load_into(run, "Software\\First", original)
    saved = tmp_path / "saved.hiv"
    assert run("hivewand", "save", "key", "Software\\First", saved).returncode == 0
    expected = contents(original)
    got = contents(saved)
    assert sorted(got) == sorted(expected)
    for key, values in expected.items():
        assert got[key] == values, key
    assert load_into(run, "Software\\Second", saved) == first


def test_text_beyond_latin1_dumps_as_utf8(run, tmp_path):
    dump = load_into(run, "Software\\U", windows_hive("pyreg_REORGANIZED_VALUES_TESTS", tmp_path))
    jumble = "UNICODE_JUMBLE_{H~\u2591\u00f4\u00ab}".encode()
    assert b"[" + jumble + b"]\n" in dump
    assert b"\n" + jumble + b"8=*x" in dump



def lh_hashes(path):
    """{key path below the root: the hash its parent's "lh" subkey list holds for it}."""
    data = path.read_bytes()

    def u16(pos):
        return struct.unpack_from("<H", data, pos)[0]

    def u32(pos):
        return struct.unpack_from("<I", data, pos)[0]

    def cell(offset):
        return 4096 + offset + 4  # past the base block and the cell's size

    def entries(list_offset):
        at = cell(list_offset)
        kind, count = data[at:at + 2], u16(at + 2)
        if kind == b"ri":
            for i in range(count):
                yield from entries(u32(at + 4 + 4 * i))
        elif kind == b"li":
            for i in range(count):
                yield cell(u32(at + 4 + 4 * i)), None
        else:
            for i in range(count):
                yield cell(u32(at + 4 + 8 * i)), u32(at + 8 + 8 * i) if kind == b"lh" else None

    def name(nk):
        raw = data[nk + 0x4c:nk + 0x4c + u16(nk + 0x48)]
        return raw.decode("latin-1" if u16(nk + 2) & 0x20 else "utf-16-le")

    hashes = {}

    def walk(nk, key):
        if u32(nk + 0x14) == 0:
            return
        for child, stored in entries(u32(nk + 0x1c)):
            below = key + "\\" + name(child)
            if stored is not None:
                hashes[below] = stored
            walk(child, below)

    walk(cell(u32(0x24)), "")
    return hashes


def test_subkey_hashes_are_those_windows_wrote(run, tmp_path):
    # Of these hives only this one has hashed lists: 6,278 of them.
    original = windows_hive("regipy_NTUSER_BAGMRU.DAT", tmp_path)
    load_into(run, "Software\\H", original)
    saved = tmp_path / "saved.hiv"
    assert run("hivewand", "save", "key", "Software\\H", saved).returncode == 0
    theirs, ours = lh_hashes(original), lh_hashes(saved)
    assert theirs
    assert {key: ours.get(key) for key in theirs} == theirs
