"""hivewand: save and load of regf hive files, with hivex's tools as the peer."""
import os
import re
import struct
import subprocess

import hivex
import pytest
from hivex_reader import contents, load_into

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


def set_string(run, key, name, text):
    """A string value holding `text`: a new value's text beyond ASCII would be binary."""
    assert run("hivewand", "set", key, name, "\"\"").returncode == 0
    text = os.fsdecode(text)  # bytes as they are, str as UTF-8
    assert run("hivewand", "set", key, name, f"\"{text}\"").returncode == 0


BIG_SIZES = [*range(16344, 16353), *range(20000, 20011), 1 << 20]


def test_big_values_come_back_exactly_through_hivex(run, tmp_path):
    dump = b"".join(b"v%d=&x%s\n" % (size, bytes([size % 251]).hex().encode() * size)
                    for size in BIG_SIZES)
    assert run("hivewand", "set", "key", "Software\\Big", input=dump).returncode == 0
    text = "\u041a" * 10000  # 20,002 bytes of UTF-16 with its null
    set_string(run, "Software\\Big", "text", text)
    hive = tmp_path / "big.hiv"
    assert run("hivewand", "save", "key", "Software\\Big", hive).returncode == 0
    values = contents(hive)[""]
    for size in BIG_SIZES:
        assert values[f"v{size}"] == (3, bytes([size % 251]) * size), size
    assert values["text"] == (1, (text + "\0").encode("utf-16-le"))
    assert load_into(run, "Software\\Back", hive) == body(
        run("hivewand", "get", "key", "Software\\Big").stdout)


def test_utf8_text_saves_as_the_utf16_windows_writes(run, tmp_path):
    names = ["Ключ", "Grüße", "\u2591 \U0001d11e"]
    for name in names:
        set_string(run, f"Software\\U\\{name}", name, name)
    # 8-bit text that is no UTF-8 saves byte by byte, as it always did.
    set_string(run, "Software\\U", "latin", "caf\xe9".encode("latin-1"))
    hive = tmp_path / "u.hiv"
    assert run("hivewand", "save", "key", "Software\\U", hive).returncode == 0
    keys = contents(hive)
    for name in names:
        assert keys["\\" + name] == {name: (1, (name + "\0").encode("utf-16-le"))}
    assert keys[""]["latin"] == (1, "café\0".encode("utf-16-le"))


def test_string_data_that_is_no_text_comes_back_byte_for_byte(run, tmp_path):
    run("hivewand", "set", "Software\\S", "v", "1")
    hive = tmp_path / "s.hiv"
    assert run("hivewand", "save", "key", "Software\\S", hive).returncode == 0
    odd = [(1, b"31362\0"), (7, b"}\n}\n\0\0\0"), (2, b"x")]
    other = [(1, "\ud800a\0".encode("utf-16-le", "surrogatepass")),
             (7, "\udc00\ud800\0\0".encode("utf-16-le", "surrogatepass")), (1, b"")]
    h = hivex.Hivex(str(hive), write=True)
    h.node_set_values(h.root(), [{"key": f"s{i}", "t": t, "value": data}
                                 for i, (t, data) in enumerate(odd + other)])
    h.commit(None)
    first = load_into(run, "Software\\Raw", hive)
    saved = tmp_path / "saved.hiv"
    assert run("hivewand", "save", "key", "Software\\Raw", saved).returncode == 0
    assert contents(saved) == contents(hive)
    assert load_into(run, "Software\\Again", saved) == first


@pytest.mark.parametrize("bins", [(1 << 30) - 4096, 0x7ffff000])
def test_header_claiming_more_than_the_file_holds_is_refused(run, run_limited, tmp_path, bins):
    run("hivewand", "set", "Software\\S", "v", "1")
    hive = tmp_path / "s.hiv"
    run("hivewand", "save", "key", "Software\\S", hive)
    base = bytearray(hive.read_bytes()[:4096])
    struct.pack_into("<I", base, 0x28, bins)
    checksum = 0
    for word in struct.unpack_from("<127I", base):
        checksum ^= word
    struct.pack_into("<I", base, 0x1fc, checksum)
    sparse = tmp_path / "sparse.hiv"
    with open(sparse, "wb") as f:
        f.write(base)
        f.truncate(1 << 30)
    before = run("hivewand", "get", "key", "Software").stdout
    result = run_limited(256, "hivewand", "load", "key", "Software\\S", sparse)
    assert result.returncode == 13
    assert result.stderr == b"ERROR 13: Error loading key 'Software\\S'\n         (Bad message)\n"
    assert run("hivewand", "get", "key", "Software").stdout == before


def test_utf8_text_is_a_string_in_the_hive_and_in_a_dump_copy(run, tmp_path):
    base = "user\\Software\\T"
    assert run("hivewand", "set", base, "Greeting", "\"Grüße\"").returncode == 0
    assert run("hivewand", "set", base, "Town", "São Paulo").returncode == 0
    # A dump copied into another key keeps the strings strings.
    dump = run("hivewand", "get", "key", base).stdout
    assert run("hivewand", "set", "key", "user\\Software\\Copy", input=body(dump)).returncode == 0
    assert run("hivewand", "save", "key", "user\\Software\\Copy", "copy.hiv").returncode == 0
    values = contents(tmp_path / "copy.hiv")[""]
    assert values == {"Greeting": (1, "Grüße\0".encode("utf-16-le")),
                      "Town": (1, "São Paulo\0".encode("utf-16-le"))}
