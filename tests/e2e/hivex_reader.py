"""Hives as python3-hivex (an independent reader) sees them, and hives loaded into the store."""
import hivex


def contents(path):
    """{key path: {value name: (type, bytes)}}, names as hivex decodes them."""
    h = hivex.Hivex(str(path))
    keys = {}

    def walk(node, key):
        keys[key] = {h.value_key(v): h.value_value(v) for v in h.node_values(node)}
        for child in h.node_children(node):
            walk(child, key + "\\" + h.node_name(child))

    walk(h.root(), "")
    return keys


def load_into(run, key, hive):
    """Loads `hive` into the new key `key`; returns the dump of it without its header line."""
    assert run("hivewand", "set", "key", key, input=b"[:]\n").returncode == 0
    result = run("hivewand", "load", "key", key, hive)
    assert (result.returncode, result.stderr) == (0, b"")
    return run("hivewand", "get", "key", key).stdout.split(b"\n", 1)[1]
