"""docs/make_plots.py runs on the package and fills every table of the page."""
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("matplotlib")

SCRIPT = Path(__file__).resolve().parents[2] / "docs" / "make_plots.py"
IMAGES = ["filter_magnitude.png", "aliases.png", "filter_impulse.png", "thd_n.png", "mix_matrices.png"]
TABLES = ["magnitude", "aliases", "decimation", "impulse", "thd", "matrices"]


def test_the_plot_script_makes_every_image_and_table(tmp_path):
    run = subprocess.run([sys.executable, str(SCRIPT), "--quick", "--out", str(tmp_path)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    for image in IMAGES:
        assert (tmp_path / "images" / image).stat().st_size > 10000
    page = (tmp_path / "behaviour.md").read_text()
    assert page.count("<!-- table:") == len(TABLES)
    for name in TABLES:
        block = page.split(f"<!-- table:{name} -->")[1].split("<!-- end -->")[0]
        assert block.count("\n|") >= 3, name
    # The page shows the images the script makes.
    for image in IMAGES:
        assert f"images/{image}" in page
