"""The README's chartle pictures (docs/chartle) are what the build draws from the demo's
commands: when this fails, run scripts/readme_pictures.sh and look at the new pictures."""
import os
import subprocess
from pathlib import Path

from gif_reader import Gif

SOURCE = Path(os.environ.get("QUARTET_SOURCE_DIR", Path(__file__).resolve().parents[2]))
PICTURES = SOURCE / "docs" / "chartle"


def colours(path):
    image = Gif(path.read_bytes())
    return image.width, image.height, [image.rgb(x, y) for y in range(image.height)
                                       for x in range(image.width)]


def test_readme_pictures_match_the_build(tmp_path):
    drawn = tmp_path / "pictures"
    subprocess.run(["bash", str(SOURCE / "scripts" / "readme_pictures.sh"), str(drawn)],
                   check=True, capture_output=True, timeout=120)
    names = sorted(p.name for p in drawn.glob("*.png"))
    assert names == sorted(p.name for p in PICTURES.glob("*.png"))
    readme = (SOURCE / "README.md").read_text()
    for name in names:
        assert f"docs/chartle/{name}" in readme, name
        assert colours(drawn / name) == colours(PICTURES / name), (
            f"{name} differs from what the build draws: run scripts/readme_pictures.sh")
    vectors = sorted(p.name for p in drawn.glob("*.svg"))
    assert vectors == sorted(p.name for p in PICTURES.glob("*.svg")) == ["bar.svg"]
    for name in vectors:
        assert f"docs/chartle/{name}" in readme, name
        assert (drawn / name).read_bytes() == (PICTURES / name).read_bytes(), (
            f"{name} differs from what the build draws: run scripts/readme_pictures.sh")
