"""hivewand's .reg files beside hivexregedit's, with the hives that Windows wrote: the same
values either way, and each side applies what the other wrote."""
import os
import shutil
import subprocess

import pytest
from hivex_reader import contents, load_into
from reg_files import read_reg
from test_hivewand_windows_hives import NAMES, windows_hive

PREFIX = "HKEY_LOCAL_MACHINE\\Software\\T"


def hivex_export(hive):
    result = subprocess.run(["hivexregedit", "--export", "--prefix", PREFIX, str(hive), "\\"],
                            capture_output=True, check=True,
                            env={**os.environ, "PERL_UNICODE": "SDA"})
    return result.stdout


def same_values(ours, theirs):
    assert sorted(ours) == sorted(theirs)
    for key, values in theirs.items():
        assert ours[key] == values, key


@pytest.mark.parametrize("name", NAMES)
def test_export_and_import_agree_with_hivexregedit(run, home, tmp_path, name):
    hive = windows_hive(name, tmp_path)
    theirs = hivex_export(hive)
    load_into(run, "Software\\T", hive)
    result = run("hivewand", "export", "Software\\T", "ours.reg")
    assert (result.returncode, result.stderr) == (0, b"")
    ours = (tmp_path / "ours.reg").read_bytes()
    same_values(read_reg(ours), read_reg(theirs))

    # Their 8-bit export, then our own UTF-16 one, into an empty store and out again.
    for given in (theirs, ours):
        shutil.rmtree(home)
        (tmp_path / "given.reg").write_bytes(given)
        result = run("hivewand", "import", "given.reg")
        assert (result.returncode, result.stderr) == (0, b"")
        again = run("hivewand", "export", "Software\\T", "-")
        same_values(read_reg(again.stdout), read_reg(theirs))

    # hivexregedit reads 8-bit files only: ours turned into UTF-8, merged over the hive it came
    # from, leaves the hive's values as they were.
    merged = tmp_path / "merged.hiv"
    shutil.copyfile(hive, merged)
    text = ours[2:].decode("utf-16-le", "surrogatepass").replace("\r\n", "\n")
    (tmp_path / "ours8.reg").write_bytes(text.encode("utf-8", "surrogatepass"))
    subprocess.run(["hivexregedit", "--merge", "--prefix", PREFIX, str(merged),
                    str(tmp_path / "ours8.reg")], check=True, capture_output=True,
                   env={**os.environ, "PERL_UNICODE": "SDA"})
    assert contents(merged) == contents(hive)
