"""hivewand with hives that Windows wrote: load, save and load again, checked through hivex."""
import lzma
import os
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

