"""GIF and PNG output stay byte for byte what they were: the forty cases of chart_cases.py
against the digests recorded in raster_digests.txt."""
from conftest import BIN

from chart_cases import CASES, digests, recorded


def test_raster_pictures_are_unchanged(tmp_path):
    found = digests(tmp_path, BIN)
    assert len(found) == 2 * len(CASES) == 80
    changed = sorted(name for name, digest in recorded().items() if found.get(name) != digest)
    assert sorted(recorded()) == sorted(found)
    assert changed == []
