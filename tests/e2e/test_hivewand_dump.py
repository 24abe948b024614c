"""hivewand: get key and set key, the dump text format."""

DUMP = (b";hivewand local\\Software\\X\n"
        b"Count=12\n"
        b"[Sub]\n"
        b"Name=\"a \"\"quoted\"\" word\"\n")


def test_dump_layout_and_round_trip_into_another_path(run, tmp_path):
    run("hivewand", "set", "local\\Software\\X", "Count", "12")
    run("hivewand", "set", "local\\Software\\X\\Sub", "Name", "a \"quoted\" word")
    result = run("hivewand", "get", "key", "local\\Software\\X")
    assert (result.returncode, result.stdout, result.stderr) == (0, DUMP, b"")
    dump = tmp_path / "x.txt"
    dump.write_bytes(result.stdout)
    assert run("hivewand", "set", "key", "Software\\Copy", dump).returncode == 0
    again = run("hivewand", "get", "key", "local\\Software\\X").stdout
    copy = run("hivewand", "get", "key", "Software\\Copy").stdout
    assert copy == b";hivewand Software\\Copy\n" + again.split(b"\n", 1)[1]


def test_every_type_and_classes_survive_a_dump(run):
    values = [("s", "\"x\""), ("e", "%\"%PATH%\""), ("d", "7"), ("b", "?9"), ("n", "!x00"),
              ("m", "*x61000000"), ("r", "$x01"), ("l", ">x02"), ("bin", "&x"), ("", "\"dflt\"")]
    dump = (b"[:base class]\n=\"base default\"\n[K\\Deep:deep class]\n"
            b"[Empty]\n")
    assert run("hivewand", "set", "key", "Software\\Src", input=dump).returncode == 0
    for name, text in values:
        run("hivewand", "set", "Software\\Src\\K", name, text)
    first = run("hivewand", "get", "key", "Software\\Src").stdout.split(b"\n", 1)[1]
    assert first.startswith(b"[:base class]\n=\"base default\"\n[Empty]\n[K]\n")
    assert b"[K\\Deep:deep class]\n" in first
    # Read back over its own tree and into a new one: the same dump both times.
    for target in ["Software\\Src", "Software\\Dst"]:
        assert run("hivewand", "set", "key", target, input=first).returncode == 0
        assert run("hivewand", "get", "key", target).stdout.split(b"\n", 1)[1] == first


def test_reader_rules(run):
    dump = (b";hivewand header line\n"
            b"My Value=1\n"
            b"q=\"two\nlines\" tail=5\n"
            b"   spaced =   \"x\"\n"
            b"[A:cls] after=3\n"
            b"[B\\C]\n"
            b"unbalanced=\"never closed\n")
    assert run("hivewand", "set", "key", "Software\\R", input=dump).returncode == 0
    out = run("hivewand", "get", "key", "Software\\R").stdout
    assert out == (b";hivewand Software\\R\n"
                   b"Value=1\n"
                   b"q=&x2274776f0a6c696e657322\n"
                   b"tail=5\n"
                   b"=\"x\"\n"  # the name ends at the blank before "="
                   b"[A:cls]\n"
                   b"after=3\n"
                   b"[B\\C]\n"
                   b"unbalanced=&x226e6576657220636c6f7365640a\n")


def test_garbage_never_stops_the_reader(run):
    garbage = bytes(range(256)) * 20 + b"[unfinished" + b"\n==\"\"\"\n[x]" + b"=" * 50
    assert run("hivewand", "set", "key", "Software\\G", input=garbage).returncode == 0
    assert run("hivewand", "get", "key", "Software\\G").returncode == 0


def test_input_file_and_creation_failures(run, home, tmp_path):
    missing = tmp_path / "missing.txt"
    result = run("hivewand", "set", "key", "Software\\F", missing)
    assert result.returncode == 10
    assert result.stderr == f"ERROR 10: Error opening input file '{missing}'\n".encode()
    home.mkdir(exist_ok=True)
    (home / "registry.db").write_bytes(b"not a database" * 1000)
    result = run("hivewand", "set", "key", "Software\\F", input=b"v=1\n")
    assert result.returncode == 3
    assert result.stderr.startswith(b"ERROR 3 : Error creating key 'Software\\F'\n         (")
