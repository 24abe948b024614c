"""hivewand: save and load of regf hive files, with hivex's tools as the peer."""
import re
import subprocess

import pytest

TREE = [  # (key below the base, value name, value text)
    ("", "", "\"default\""),
    ("", "name with blanks", "\"a \"\"quoted\"\" word\""),
    ("", "eq=and[bracket", "12"),
    ("", "empty string", "\"\""),
    ("", "empty binary", "&x"),
    ("Sub", "expand", "%\"%PATH%\""),
    ("Sub", "big endian", "?1"),
    ("Sub", "multi", "*x610062000000"),
    ("Sub", "none", "!x0102"),
    ("Sub", "link", ">x0a"),
    ("Sub", "resources", "$x0b0c"),
    ("Sub\\Deeper", "qword", "&x0102030405060708"),
]
MEGABYTE = "&x" + "a5" * (1 << 20)


def make_tree(run, base):
    dump = b"[:base class]\n[Classy:the class]\n[Sub\\Deeper:deep class]\n"
    assert run("hivewand", "set", "key", base, input=dump).returncode == 0
    for key, name, text in TREE:
        assert run("hivewand", "set", f"{base}\\{key}", name, text).returncode == 0
    assert run("hivewand", "set", f"{base}\\Sub", "huge", input=MEGABYTE.encode()).returncode == 0


def body(dump):
    return dump.split(b"\n", 1)[1]


def test_save_then_load_reproduces_the_tree(run, tmp_path):
    make_tree(run, "Software\\Src")
    hive = tmp_path / "src.hiv"
    assert run("hivewand", "save", "key", "Software\\Src", hive).returncode == 0
    run("hivewand", "set", "Software\\Dst", "kept", "1")
    assert run("hivewand", "load", "key", "Software\\Dst", hive).returncode == 0
    src = body(run("hivewand", "get", "key", "Software\\Src").stdout)
    dst = body(run("hivewand", "get", "key", "Software\\Dst").stdout)
    assert dst == src.replace(b"[:base class]\n", b"[:base class]\nkept=1\n", 1)
    # Loading again overwrites and adds nothing.
    assert run("hivewand", "load", "Software\\Dst", hive).returncode == 0
    assert body(run("hivewand", "get", "key", "Software\\Dst").stdout) == dst


def test_save_never_touches_an_existing_file(run, tmp_path):
    run("hivewand", "set", "Software\\S", "v", "1")
    hive = tmp_path / "there.hiv"
    hive.write_bytes(b"precious")
    result = run("hivewand", "save", "Software\\S", hive)
    assert result.returncode == 12
    assert result.stderr == b"ERROR 12: Error saving key 'Software\\S'\n         (File exists)\n"
    assert hive.read_bytes() == b"precious"
    result = run("hivewand", "save", "Software\\S", tmp_path / "no" / "dir.hiv")
    assert result.returncode == 12
    assert not (tmp_path / "no").exists()
    assert run("hivewand", "save", "Software\\Missing", tmp_path / "m.hiv").returncode == 5
    assert not (tmp_path / "m.hiv").exists()


def export_values(hive):
    """hivexregedit's export as {key: {name: (type, bytes)}}."""
    text = subprocess.run(["hivexregedit", "--export", str(hive), "\\"], check=True,
                          capture_output=True).stdout.decode()
    text = text.replace("\\\n  ", "")
    keys, current = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            current = keys.setdefault(line[1:-1], {})
        elif line.startswith(("\"", "@")):
            match = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            name = "" if match[1] == "@" else re.sub(r"\\(.)", r"\1", match[1][1:-1])
            data = match[2]
            if data.startswith("dword:"):
                current[name] = (4, int(data[6:], 16).to_bytes(4, "little"))
            elif data.startswith("hex:"):
                current[name] = (3, bytes.fromhex(data[4:].replace(",", "")))
            else:
                kind, hexdata = re.match(r"hex\(([0-9a-f]+)\):(.*)", data).groups()
                current[name] = (int(kind, 16), bytes.fromhex(hexdata.replace(",", "")))
    return keys


def test_hivex_reads_what_we_save(run, tmp_path):
    make_tree(run, "Software\\Src")
    hive = tmp_path / "src.hiv"
    assert run("hivewand", "save", "key", "Software\\Src", hive).returncode == 0
    keys = export_values(hive)
    assert sorted(keys) == ["\\", "\\Classy", "\\Sub", "\\Sub\\Deeper"]
    root = keys["\\"]
    # Strings are UTF-16LE in hives, as Windows keeps them.
    assert root[""] == (1, "default\0".encode("utf-16-le"))
    assert root["name with blanks"] == (1, "a \"quoted\" word\0".encode("utf-16-le"))
    assert root["eq=and[bracket"] == (4, (12).to_bytes(4, "little"))
    assert root["empty binary"] == (3, b"")
    sub = keys["\\Sub"]
    assert sub["multi"] == (7, "a\0b\0\0\0".encode("utf-16-le"))
    assert sub["big endian"] == (5, b"\1\0\0\0")
    assert sub["none"] == (0, b"\1\2")
    assert sub["huge"] == (3, b"\xa5" * (1 << 20))
    assert keys["\\Sub\\Deeper"]["qword"] == (3, bytes(range(1, 9)))


def test_changes_made_with_hivexsh_load_here(run, tmp_path):
    make_tree(run, "Software\\Src")
    hive = tmp_path / "src.hiv"
    assert run("hivewand", "save", "key", "Software\\Src", hive).returncode == 0
    script = ("cd \\Sub\nadd Added\ncd Added\nsetval 2\nnew\nstring:hello\ncount\ndword:0x2a\n"
              "cd \\Classy\ndel\ncd \\Sub\\Deeper\nsetval 0\ncommit\n")
    subprocess.run(["hivexsh", "-w", str(hive)], input=script.encode(), check=True,
                   capture_output=True)
    assert run("hivewand", "load", "key", "Software\\Src", hive).returncode == 0
    dump = body(run("hivewand", "get", "key", "Software\\Src").stdout)
    assert b"[Sub\\Added]\nnew=\"hello\"\ncount=42\n" in dump
    # Load merges: what hivexsh removed stays here.
    assert b"[Classy:the class]\n" in dump and b"qword=" in dump
    run("hivewand", "set", "Software\\Fresh", "x", "1")
    assert run("hivewand", "load", "key", "Software\\Fresh", hive).returncode == 0
    fresh = body(run("hivewand", "get", "key", "Software\\Fresh").stdout)
    assert b"Classy" not in fresh and b"qword" not in fresh
    assert b"[Sub\\Deeper:deep class]\n" in fresh


@pytest.mark.parametrize("damage", ["truncate", "checksum", "cell", "bytes"])
def test_damaged_hive_changes_nothing(run, tmp_path, damage):
    make_tree(run, "Software\\Src")
    hive = tmp_path / "src.hiv"
    run("hivewand", "save", "key", "Software\\Src", hive)
    data = bytearray(hive.read_bytes())
    if damage == "truncate":
        data = data[:len(data) // 2]
    elif damage == "checksum":
        data[0x30] ^= 1
    elif damage == "cell":
        data[4096 + 32 + 4096] ^= 0x80  # the size of the cell past the first bin's start
    else:
        for i in range(4096 + 64, len(data), 97):
            data[i] = (data[i] * 7 + 13) & 0xff
    hive.write_bytes(bytes(data))
    run("hivewand", "set", "Software\\Dst", "kept", "1")
    before = run("hivewand", "get", "key", "Software\\Dst").stdout
    result = run("hivewand", "load", "key", "Software\\Dst", hive)
    assert result.returncode == 13
    assert result.stderr.startswith(b"ERROR 13: Error loading key 'Software\\Dst'\n         (")
    assert run("hivewand", "get", "key", "Software\\Dst").stdout == before


def test_load_errors(run, tmp_path):
    run("hivewand", "set", "Software\\Dst", "kept", "1")
    result = run("hivewand", "load", "Software\\Dst", tmp_path / "none.hiv")
    assert result.returncode == 13
    assert result.stderr.endswith(b"(No such file or directory)\n")
    assert run("hivewand", "load", "key", "Software\\Nowhere", tmp_path / "x").returncode == 5
