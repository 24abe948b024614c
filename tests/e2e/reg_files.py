"""Reads .reg files on the test's side, independently of hivewand: {key: {value name: (type,
bytes as Windows holds them)}}, string data in UTF-16LE."""
import struct


def reg_text(data):
    """The text of a .reg file: UTF-16LE behind FF FE, else UTF-8 (with or without its mark)."""
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "surrogatepass")
    return data.decode("utf-8").removeprefix("\ufeff")


def _quoted(text, at):
    """The text of the quoted string at `at` (\\\\ and \\" escaped) and the position after it."""
    out = []
    at += 1
    while text[at] != '"':
        if text[at] == "\\" and text[at + 1] in '\\"':
            at += 1
        out.append(text[at])
        at += 1
    return "".join(out), at + 1


def _data(form):
    if form.startswith('"'):
        text, _ = _quoted(form, 0)
        return 1, (text + "\0").encode("utf-16-le", "surrogatepass")
    if form.startswith("dword:"):
        return 4, struct.pack("<I", int(form[6:], 16))
    kind, _, hexes = form.partition(":")
    type_ = 3 if kind == "hex" else int(kind[4:-1], 16)
    return type_, bytes(int(h, 16) for h in hexes.replace(" ", "").split(",") if h)


def read_reg(data):
    """{key name: {value name: (type, bytes)}}; keys without a trailing backslash."""
    lines = reg_text(data).replace("\r\n", "\n").split("\n")
    assert lines[0] in ("Windows Registry Editor Version 5.00", "REGEDIT4"), lines[0]
    keys, current, pending = {}, None, ""
    for line in lines[1:]:
        line = pending + line.lstrip(" ") if pending else line
        if line.endswith("\\") and not line.startswith("["):
            pending = line[:-1]
            continue
        pending = ""
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            current = keys.setdefault(line[1:line.rindex("]")].rstrip("\\"), {})
            continue
        if line.startswith("@"):
            name, at = "", 1
        else:
            name, at = _quoted(line, 0)
        current[name] = _data(line[line.index("=", at) + 1:])
    return keys
