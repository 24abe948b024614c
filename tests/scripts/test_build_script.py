"""scripts/build.sh must report a failed build as a failure, not run on with old binaries."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("QUARTET_SOURCE_DIR", Path(__file__).resolve().parents[2]))


def make_tree(root: Path, source: str) -> Path:
    (root / "scripts").mkdir(parents=True)
    shutil.copy(SOURCE / "scripts" / "build.sh", root / "scripts" / "build.sh")
    (root / "CMakeLists.txt").write_text(
        "cmake_minimum_required(VERSION 3.25)\nproject(probe CXX)\nadd_executable(probe probe.cpp)\n")
    (root / "probe.cpp").write_text(source)
    return root


def build(root: Path) -> subprocess.CompletedProcess:
    return subprocess.run(["bash", str(root / "scripts" / "build.sh"), "release"],
                          capture_output=True, text=True, timeout=300)


@pytest.mark.parametrize("source, ok", [
    ("int main() { return 0; }\n", True),
    ("int main() { return undeclared; }\n", False),
])
def test_build_status_follows_the_compiler(tmp_path, source, ok):
    root = make_tree(tmp_path, source)
    result = build(root)
    assert (result.returncode == 0) == ok, result.stdout + result.stderr


def test_a_tree_broken_after_a_good_build_fails(tmp_path):
    root = make_tree(tmp_path, "int main() { return 0; }\n")
    assert build(root).returncode == 0
    (root / "probe.cpp").write_text("int main() { syntax error }\n")
    assert build(root).returncode != 0


def test_a_failed_configure_fails(tmp_path):
    root = make_tree(tmp_path, "int main() { return 0; }\n")
    (root / "CMakeLists.txt").write_text("cmake_minimum_required(VERSION 3.25)\nproject(probe CXX)\nnot_a_command()\n")
    assert build(root).returncode != 0
