"""hivewand export and import: .reg files in regedit's two forms, applied all or nothing."""
import sqlite3
import struct

import pytest
from reg_files import read_reg

HEADER = "Windows Registry Editor Version 5.00"


def utf16(text):
    """A .reg file as regedit writes it: UTF-16LE behind its mark, CR LF line ends."""
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le", "surrogatepass")


def store_rows(home):
    """Every key and value of the store, to show that nothing changed."""
    path = home / "registry.db"
    if not path.exists():
        return None
    with sqlite3.connect(path) as db:
        return (db.execute("select * from keys order by id").fetchall(),
                db.execute("select * from vals order by id").fetchall())


def hex_lines(prefix, data, per_line):
    """`prefix` and the bytes in hex, `per_line` bytes on each line in turn."""
    lines, at = [], 0
    for count in per_line:
        lines.append(",".join(f"{b:02x}" for b in data[at:at + count]))
        at += count
    assert at == len(data)
    return prefix + ",\\\n  ".join(lines)


LONG = bytes(range(50))
IMAGE_PATH = "%SystemRoot%\\sys\0".encode("utf-16-le")  # 34 bytes

# Every value type, escapes, a continued hex run, the default value; the regedit form each
# comes back in.
VALUES = [
    ('@="default"', '@="default"'),
    ('"Text"="a \\\\ \\" b"', '"Text"="a \\\\ \\" b"'),
    ('"Beyond" = "Ключ ✓ \U0001d11e"', '"Beyond"="Ключ ✓ \U0001d11e"'),
    ('"Count"=dword:0000000C', '"Count"=dword:0000000c'),
    ('"Short"=dword:1', '"Short"=dword:00000001'),
    ('"Bin"=hex:0a,FF', '"Bin"=hex:0a,ff'),
    ('"Path"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00',
     '"Path"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00'),
    ('"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00', '"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00'),
    ('"Big"=hex(b):01,00,00,00,00,00,00,00', '"Big"=hex(b):01,00,00,00,00,00,00,00'),
    ('"Endian"=hex(5):00,00,00,01', '"Endian"=hex(5):00,00,00,01'),
    ('"None"=hex(0):', '"None"=hex(0):'),
    ('"Odd"=hex(1):41,00,42', '"Odd"=hex(1):41,00,42'),
    ('"Unended"=hex(1):41,00', '"Unended"=hex(1):41,00'),
    ('"Nulls"=hex(1):41,00,00,00,42,00,00,00', '"Nulls"=hex(1):41,00,00,00,42,00,00,00'),
    ('"Lines"=hex(1):41,00,0d,00,0a,00,00,00', '"Lines"=hex(1):41,00,0d,00,0a,00,00,00'),
    ('"Clean"=hex(1):41,00,00,00', '"Clean"="A"'),
    ('"Odd dword"=hex(4):01,02', '"Odd dword"=hex(4):01,02'),
    ('"Custom"=hex(ffff0001):ab', '"Custom"=hex(ffff0001):ab'),
    (hex_lines('"Long"=hex:', LONG, [30, 20]), hex_lines('"Long"=hex:', LONG, [22, 25, 3])),
    (hex_lines('"ImagePath"=hex(2):', IMAGE_PATH, [34]),
     hex_lines('"ImagePath"=hex(2):', IMAGE_PATH, [20, 14])),
]


def test_a_file_in_regedits_form_applies_and_exports_in_that_form(run, home, tmp_path):
    for args in [("cu\\Software\\Reg", "Gone", '"x"'), ("cu\\Software\\Reg\\Old\\Deep", "v", "1")]:
        assert run("hivewand", "set", *args).returncode == 0
    lines = [HEADER, "", "; a comment", "[HKEY_CURRENT_USER\\Software\\Reg]"]
    lines += [given for given, _ in VALUES]
    lines += ['"Gone"=-', '"Never there"=-', "", "[-HKEY_CURRENT_USER\\Software\\Reg\\Old]",
              '"Ignored"="after a deleted key"', "[-HKEY_CURRENT_USER\\Software\\Reg\\Missing]",
              "[HKEY_CURRENT_USER\\Software\\Reg\\Sub]", '"In sub"=dword:ffffffff', ""]
    (tmp_path / "in.reg").write_bytes(utf16("\n".join(lines)))
    result = run("hivewand", "import", "in.reg")
    assert (result.returncode, result.stderr) == (0, b"")

    result = run("hivewand", "export", "cu\\Software\\Reg", "out.reg")
    assert (result.returncode, result.stderr) == (0, b"")
    expected = [HEADER, "", "[HKEY_CURRENT_USER\\Software\\Reg]"] + [out for _, out in VALUES]
    expected += ["", "[HKEY_CURRENT_USER\\Software\\Reg\\Sub]", '"In sub"=dword:ffffffff', "", ""]
    assert (tmp_path / "out.reg").read_bytes() == utf16("\n".join(expected))
    assert run("hivewand", "get", "cu\\Software\\Reg\\Old", "v").returncode == 5
    # What the store holds, seen through the dump.
    dump = run("hivewand", "get", "key", "cu\\Software\\Reg").stdout
    for line in [b"Count=12", b'Text="a \\ "" b"', b"Bin=&x0aff", b'Path=%"%HOME%"',
                 b"Multi=*x6100620000", b"Big=&x0100000000000000"]:
        assert b"\n" + line + b"\n" in dump, line


def test_export_to_standard_output_and_of_every_root(run, tmp_path):
    cases = [("local\\Software\\E", "HKEY_LOCAL_MACHINE\\Software\\E"),
             ("user\\S-1-5-18\\E", "HKEY_USERS\\S-1-5-18\\E"),
             ("cu\\E", "HKEY_CURRENT_USER\\E"),
             ("classes\\.txt", "HKEY_CLASSES_ROOT\\.txt"),
             ("config\\E", "HKEY_CURRENT_CONFIG\\E"),
             ("Software\\E\\\\", "HKEY_LOCAL_MACHINE\\Software\\E"),
             ("SOFTWARE\\e", "HKEY_LOCAL_MACHINE\\Software\\E")]  # names as the store keeps them
    for key, name in cases:
        assert run("hivewand", "set", key, "v", "1").returncode == 0
        result = run("hivewand", "export", "key", key, "-")
        assert (result.returncode, result.stderr) == (0, b"")
        assert result.stdout == utf16(f"{HEADER}\n\n[{name}]\n\"v\"=dword:00000001\n\n"), key


def test_regedit4_files_in_8_bit_text(run, tmp_path):
    cases = [  # (file bytes, value name, data as Windows holds it)
        (b'REGEDIT4\r\n[HKLM\\Software\\Four]\r\n"Caf\xe9"="na\xefve \x80"\r\n',
         "Café", "naïve €\0".encode("utf-16-le")),
        (b'REGEDIT4\n[HKLM\\Software\\Four]\n"Caf\xc3\xa9"="na\xc3\xafve \xe2\x82\xac"\n',
         "Café", "naïve €\0".encode("utf-16-le")),
        (b'\xef\xbb\xbfREGEDIT4\n[HKLM\\Software\\Four]\n"P"=hex(2):25,c3,a9,25,00\n',
         "P", "%é%\0".encode("utf-16-le")),
        (b'REGEDIT4\n[HKLM\\Software\\Four]\n"P"=hex(2):25,e9,25,00\n"\x80"=dword:2\n',
         "P", "%é%\0".encode("utf-16-le")),
        (b'Windows Registry Editor Version 5.00\n[HKLM\\Software\\Four]\n'
         b'"Caf\xc3\xa9"=hex(1):e9,00,00,00\n', "Café", "é\0".encode("utf-16-le")),
    ]
    for data, name, expected in cases:
        run("hivewand", "delete", "key", "Software\\Four")
        (tmp_path / "four.reg").write_bytes(data)
        result = run("hivewand", "import", "four.reg")
        assert (result.returncode, result.stderr) == (0, b""), data
        exported = run("hivewand", "export", "Software\\Four", "-").stdout
        values = read_reg(exported)["HKEY_LOCAL_MACHINE\\Software\\Four"]
        assert values[name][1] == expected, data


def test_root_names_full_and_short(run, tmp_path):
    cases = [("HKEY_LOCAL_MACHINE", "local"), ("hklm", "local"), ("HKEY_CURRENT_USER", "cu"),
             ("HKCU", "cu"), ("HKEY_USERS", "users"), ("HKU", "users"),
             ("HKEY_CLASSES_ROOT", "classes"), ("HKCR", "classes"),
             ("hkey_current_config", "config"), ("HKCC", "config")]
    for number, (root, alias) in enumerate(cases):
        (tmp_path / "r.reg").write_text(f"REGEDIT4\n\n[{root}\\R{number}]\n\"v\"=dword:{number:x}\n")
        assert run("hivewand", "import", "r.reg").returncode == 0, root
        assert run("hivewand", "get", f"{alias}\\R{number}", "v").stdout == b"%d\n" % number


@pytest.mark.parametrize("body, line, cause", [
    ("[HKEY_LOCAL_MACHINE\\Software\\Bad]\n", 1,
     'no header: a .reg file begins with "Windows Registry Editor Version 5.00" or "REGEDIT4"'),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"=hex:01,02,\\\n  03,\\\n', 3,
     "the hex value that begins here is cut short by the end of the file"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"=hex:01,02,\\\n  03,0\n"b"=dword:1\n', 4,
     "the hex value from line 3: '0' is no hex byte (two hex digits each)"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"=hex:01,02,\\\n[HKLM\\Software\\Next]\n', 4,
     "the hex value from line 3: '[H' is no hex byte (two hex digits each)"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"=hex:01,02,\n', 3, "the hex run ends with ','"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n[HKEY_NOWHERE\\Software]\n', 3,
     "unknown root key 'HKEY_NOWHERE'"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"=dword:1\n[HKLM\\Software\\Open\n', 4,
     "the key line has no closing ']'"),
    (f'{HEADER}\n[HKLM\\Software\\Bad] x\n', 2, "text after the key line's closing ']'"),
    (f'{HEADER}\n[-HKEY_CURRENT_USER]\n', 2, "a root key cannot be deleted"),
    (f'{HEADER}\n"a"=dword:1\n', 2, "a value line before any key line"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a=dword:1\n', 3, "the value name has no closing quote"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a" dword:1\n', 3, "no '=' after the value name"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"="text\n', 3, "the string has no closing quote"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"="text" more\n', 3,
     "text after the string's closing quote"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"=dword:123456789\n', 3,
     "a dword needs one to eight hex digits"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"=hex(x):00\n', 3,
     "a hex(type) needs one to eight hex digits and '):'"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\n"a"=str:"x"\n', 3,
     "value data that is no string, dword, hex or '-'"),
    (f'{HEADER}\n[HKLM\\Software\\Bad]\nplain words\n', 3,
     "a line that is no key, value or comment"),
])
def test_damaged_files_change_nothing_and_name_their_line(run, home, tmp_path, body, line, cause):
    assert run("hivewand", "set", "Software\\Kept", "v", "1").returncode == 0
    before = store_rows(home)
    for name, data in [("bad.reg", body.encode()), ("bad16.reg", utf16(body))]:
        (tmp_path / name).write_bytes(data)
        result = run("hivewand", "import", name)
        assert result.returncode == 17
        assert result.stderr == (f"ERROR 17: Error reading registry file '{name}' at line {line}\n"
                                 f"         ({cause})\n").encode()
        assert store_rows(home) == before


def test_a_file_that_cannot_be_applied_changes_nothing(run, home, tmp_path):
    assert run("hivewand", "set", "Software\\Kept", "v", "1").returncode == 0
    before = store_rows(home)
    deep = "\\".join(["d"] * 520)
    (tmp_path / "deep.reg").write_text(
        f'REGEDIT4\n[HKLM\\Software\\Kept]\n"v"=-\n"w"=dword:2\n[-HKLM\\Software\\Kept]\n'
        f'[HKLM\\Software\\{deep}]\n')
    result = run("hivewand", "import", "deep.reg")
    assert result.returncode == 18
    assert result.stderr == (
        f"ERROR 18: Error applying registry file 'deep.reg'\n"
        f"         (line 6: creating key 'HKLM\\Software\\{deep}': File name too long)\n").encode()
    assert store_rows(home) == before


def test_files_that_cannot_be_read_or_written(run, home, tmp_path):
    run("hivewand", "set", "Software\\F", "v", "1")
    (tmp_path / "folder").mkdir()
    (tmp_path / "full").symlink_to("/dev/full")
    cases = [(("import", "missing.reg"), 10,
              b"ERROR 10: Error opening input file 'missing.reg'\n"
              b"         (No such file or directory)\n"),
             (("import", "folder"), 10,
              b"ERROR 10: Error opening input file 'folder'\n         (Is a directory)\n"),
             (("export", "Software\\F", "folder"), 9,
              b"ERROR 9 : Error opening output file 'folder'\n         (Is a directory)\n"),
             # A device that fails the writes stays where it is.
             (("export", "Software\\F", "full"), 9,
              b"ERROR 9 : Error opening output file 'full'\n         (No space left on device)\n"),
             (("export", "Software\\Missing", "out.reg"), 5,
              b"ERROR 5 : Error opening key 'Software\\Missing'\n"
              b"         (No such file or directory)\n"),
             (("export", "key", "Software\\F"), 2, None),
             (("import",), 2, None),
             (("import", "\\\\pc7\\local\\Software", "in.reg"), 2, None)]
    for args, code, stderr in cases:
        result = run("hivewand", *args)
        assert result.returncode == code, args
        if stderr is not None:
            assert result.stderr == stderr, args
    assert not (tmp_path / "out.reg").exists()
    assert (tmp_path / "full").is_symlink()


def test_import_from_standard_input_and_export_to_standard_output(run):
    data = utf16(f'{HEADER}\n\n[HKEY_LOCAL_MACHINE\\Software\\Pipe]\n"v"=hex:01,\\\n  02\n')
    assert run("hivewand", "import", "-", input=data).returncode == 0
    result = run("hivewand", "exp", "Software\\Pipe", "-")
    assert result.stdout == utf16(f'{HEADER}\n\n[HKEY_LOCAL_MACHINE\\Software\\Pipe]\n'
                                  f'"v"=hex:01,02\n\n')
    assert read_reg(result.stdout)["HKEY_LOCAL_MACHINE\\Software\\Pipe"] == {"v": (3, b"\1\2")}
    bad = run("hivewand", "IMPORT", "-", input=b"REGEDIT4\n[HKLM\\Software\\Pipe2]\n\"v\"=hex:1\n")
    assert bad.returncode == 17
    assert bad.stderr.startswith(b"ERROR 17: Error reading registry file '-' at line 3\n")


def test_dword_values_as_windows_holds_them(run, tmp_path):
    (tmp_path / "d.reg").write_text('REGEDIT4\n[HKLM\\Software\\D]\n"max"=dword:FFFFFFFF\n')
    assert run("hivewand", "import", "d.reg").returncode == 0
    exported = read_reg(run("hivewand", "export", "Software\\D", "-").stdout)
    assert exported["HKEY_LOCAL_MACHINE\\Software\\D"] == {"max": (4, struct.pack("<I", 2**32 - 1))}
