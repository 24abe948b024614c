"""hivewand: command words, key paths and aliases, value texts, messages and exit codes."""
import pytest

USAGE = (b"\nUSAGE: hivewand {set|get|delete} <key> <name> [<value>]\n"
         b"   OR: hivewand {set|get|delete} key <key> [file]\n"
         b"   OR: hivewand {save|load} [key] <key> <file>\n\n"
         b"This simple tool can set, get or delete individual values\n"
         b"       or whole trees from any part of the registry.\n"
         # the .reg commands' forms, after the usage text itself
         b"\nREG FILES: hivewand export [key] <key> <file.reg>\n"
         b"       OR: hivewand import [\\\\machine] <file.reg>\n\n"
         b"export writes a key's tree in regedit's own form; import applies a file\n"
         b"       of either of regedit's forms, all of it or nothing. \"-\" as the\n"
         b"       file is standard output or input.\n")
VERSION = b"Hivewand version 1.1 build 22 - a quick and simple registry tool\n"


@pytest.mark.parametrize("args,code,err", [
    (["-v"], 20, VERSION),
    (["/version"], 20, VERSION),
    (["-x"], 2, b"Unknown option '-x'.\n" + USAGE),
    (["--verbose", "get", "Software\\X", "n"], 2, b"Unknown option '--verbose'.\n" + USAGE),
    (["set", "a"], 2, USAGE),
    (["frob", "Software\\X", "n"], 2, b"Unknown command 'frob'.\n" + USAGE),
    (["put"], 2, b"Unknown command 'put'.\n" + USAGE),
    # Named before the key path is resolved: no connection is tried.
    (["frob", "\\\\pc7\\local\\X", "n"], 2, b"Unknown command 'frob'.\n" + USAGE),
    (["save", "key", "local\\Software\\X"], 11,
     b"ERROR 11: Save and load commands require a valid file name.\n"),
    # A connection command that fails without a word of its own: message 8 alone.
    (["get", "\\\\pc7\\local\\Software\\X", "Count"], 8,
     b"ERROR 8 : Error connecting to remote computer 'pc7'\n"),
])
def test_usage_version_and_fixed_messages(run, args, code, err):
    result = run("hivewand", *args, env={"QUARTET_RSH": "false"})
    assert (result.returncode, result.stdout, result.stderr) == (code, b"", err)


def test_missing_value_prints_system_text(run):
    result = run("hivewand", "get", "Software\\X", "Name")
    assert result.returncode == 5
    result = run("hivewand", "set", "Software\\X", "Other", "1")
    result = run("hivewand", "get", "Software\\X", "Name")
    assert result.returncode == 7
    assert result.stderr == (b"ERROR 7 : Error getting value 'Name' for key 'Software\\X'\n"
                             b"         (No such file or directory)\n")


@pytest.mark.parametrize("path,full", [
    ("user\\Software\\X", "users\\Software\\X"),
    ("u\\Software\\X", "users\\Software\\X"),
    ("cu\\Software\\X", "current_user\\Software\\X"),
    ("Software\\X", "local_machine\\Software\\X"),
    ("\\local\\Software\\X", "local_machine\\Software\\X"),
    ("c\\X", "local_machine\\Software\\Classes\\X"),
    ("co\\X", "local_machine\\System\\CurrentControlSet\\Hardware Profiles\\Current\\X"),
])
def test_hive_aliases(run, path, full):
    assert run("hivewand", "set", path, "Name", "1").returncode == 0
    assert run("hivewand", "get", full, "Name").stdout == b"1\n"


@pytest.mark.parametrize("word", ["del", "delete", "DELTA", "deletion"])
def test_delete_words(run, word):
    run("hivewand", "set", "x\\y", "name", "1")
    assert run("hivewand", word, "x\\y", "name").returncode == 0
    assert run("hivewand", "get", "x\\y", "name").returncode == 7


@pytest.mark.parametrize("text,out", [
    ("12", b"12"),
    ("-1", b"4294967295"),
    ("4294967295", b"4294967295"),
    ("0x0aff", b"2815"),
    ("?7", b"?7"),
    ("&x0aff", b"&x0aff"),
    ("0x0102030405", b"&x0102030405"),
    ("a\"b", b"\"a\"\"b\""),
    ("\"a \"\"q\"\" w\" dropped", b"\"a \"\"q\"\" w\""),
    ("%\"%PATH%\"", b"%\"%PATH%\""),
    ("%PATH%", b"\"%PATH%\""),
    ("*x610062000000", b"*x610062000000"),
    ("!x01", b"!x01"),
    ("$x02", b"$x02"),
    (">x03", b">x03"),
    ("", b"\"\""),
    ("tab\there", b"&x7461620968657265"),
    # Only the first 33 characters are checked for printable text and hex digits.
    ("a" * 32 + "\t", b"&x" + b"61" * 32 + b"09"),
    ("a" * 33 + "\t", b"\"" + b"a" * 33 + b"\t\""),
    ("&x" + "0" * 34 + "zz", b"&x" + b"00" * 17),
    # A UTF-8 character is one printable character; a C1 control or a byte that is not UTF-8
    # is not.
    ("\"Grüße\"", "\"Grüße\"".encode()),
    ("€ 5", "\"€ 5\"".encode()),
    ("ü" * 32 + "\t", b"&x" + b"c3bc" * 32 + b"09"),
    ("ü" * 33 + "\t", "\"".encode() + "ü".encode() * 33 + b"\t\""),
    ("a\u0085b", b"&x61c28562"),
    ("a\udcffb", b"&x61ff62"),
])
def test_new_value_texts(run, text, out):
    assert run("hivewand", "set", "Software\\T", "v", text).returncode == 0
    assert run("hivewand", "get", "Software\\T", "v").stdout == out + b"\n"


@pytest.mark.parametrize("first,second,out", [
    ("\"text\"", "12", b"\"12\""),     # an existing string stays a string
    ("5", "0x10 junk", b"16"),         # an existing number reads the number only
    ("&x00", "&x0102", b"&x267830313032"),  # no prefix for an existing binary
    ("&x00", "0102", b"&x0102"),
])
def test_existing_value_keeps_type(run, first, second, out):
    run("hivewand", "set", "Software\\T", "v", first)
    run("hivewand", "set", "Software\\T", "v", second)
    assert run("hivewand", "get", "Software\\T", "v").stdout == out + b"\n"


def test_value_from_standard_input_and_output_file(run, tmp_path):
    assert run("hivewand", "set", "Software\\T", "v", input=b"a\nb").returncode == 0
    target = tmp_path / "out.txt"
    assert run("hivewand", "get", "Software\\T", "v", target).returncode == 0
    assert target.read_bytes() == b"&x610a62\n"
    result = run("hivewand", "get", "Software\\T", "v", tmp_path / "no" / "such")
    assert result.returncode == 9
    assert result.stderr == f"ERROR 9 : Error opening output file '{tmp_path}/no/such'\n".encode()


def test_delete_key_rules(run):
    run("hivewand", "set", "Software\\D\\Sub", "v", "1")
    result = run("hivewand", "delete", "key", "Software\\D")
    assert result.returncode == 4
    assert result.stderr == (b"ERROR 4 : Error deleting key 'Software\\D'\n"
                             b"         (Directory not empty)\n")
    assert run("hivewand", "delete", "key", "Software\\D\\Sub").returncode == 0
    assert run("hivewand", "delete", "key", "Software\\D").returncode == 0
    assert run("hivewand", "get", "key", "Software\\D").returncode == 5
    result = run("hivewand", "delete", "Software\\Gone", "v")
    assert result.returncode == 5
    run("hivewand", "set", "Software\\E", "v", "1")
    assert run("hivewand", "delete", "Software\\E", "w").returncode == 6



@pytest.mark.parametrize("args,source,name", [
    (["set", "Software\\X", "n"], "/dev/zero", "n"),
    (["set", "key", "Software\\X"], "/dev/zero", "*"),
    (["set", "key", "Software\\X"], "unclosed", "b"),
    (["set", "Software\\X", "n"], "/", "n"),
    (["set", "key", "Software\\X"], "/", "*"),
])
def test_endless_or_failing_input_ends_with_message_16(run, run_limited, tmp_path, args, source,
                                                        name):
    if source == "unclosed":
        source = tmp_path / "unclosed.txt"
        with open(source, "wb") as f:
            f.write(b"a=1\nb=\"")
            f.truncate(65 << 20)  # a quoted text longer than any value text
    run("hivewand", "set", "Software\\Kept", "v", "1")
    before = run("hivewand", "get", "key", "Software").stdout
    result = run_limited(2000, "hivewand", *args, stdin=source)
    assert result.returncode == 16
    reason = b"Is a directory" if source == "/" else b"Value too large for defined data type"
    assert result.stderr == (f"ERROR 16: Error reading value '{name}' for key 'Software\\X'\n"
                             f"         (").encode() + reason + b")\n"
    after = run("hivewand", "get", "key", "Software").stdout
    # What a dump held before the failing line stays; nothing else changes.
    assert after == (before + b"[X]\na=1\n" if name == "b" else before)
