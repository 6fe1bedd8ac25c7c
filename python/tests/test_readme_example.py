"""The README's Python examples run as printed: the project's and the package's."""
import re
from pathlib import Path

import numpy as np

README = Path(__file__).resolve().parents[2] / "README.md"
PACKAGE_README = Path(__file__).resolve().parents[1] / "README.md"


def first_python_block(path):
    blocks = re.findall(r"```python\n(.*?)```", path.read_text(), re.S)
    assert blocks, f"{path} has a Python example"
    return compile(blocks[0], str(path), "exec")


def test_the_readme_python_example_runs(capsys):
    exec(first_python_block(README), {})
    assert "(44100, 2) float32" in capsys.readouterr().out


def test_the_package_readme_example_gives_what_its_comments_say():
    names = {}
    exec(first_python_block(PACKAGE_README), names)
    tone = names["tone"]
    assert names["out"].shape == (44100, 2) and names["out"].dtype == np.float64
    assert names["mono"].shape == (48000, 1)
    assert np.allclose(names["mono"][:, 0], 0.75 * tone, atol=1e-6)
    assert np.allclose(names["both"], np.stack([tone, tone], axis=1), atol=1e-6)
    assert names["pcm"].shape == (44100,) and names["pcm"].dtype == np.int16
