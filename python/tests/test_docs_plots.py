"""docs/make_plots.py runs on the package, draws every image, and gives the
tables that docs/behaviour.md shows: the page says what the package does."""
import re
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("matplotlib")

DOCS = Path(__file__).resolve().parents[2] / "docs"
SCRIPT = DOCS / "make_plots.py"
IMAGES = ["filter_magnitude.png", "aliases.png", "filter_impulse.png", "thd_n.png", "mix_matrices.png"]
TABLES = ["magnitude", "aliases", "decimation", "impulse", "thd", "matrices"]


def tables(page):
    return dict(re.findall(r"<!-- table:(\w+) -->\n(.*?)<!-- end -->", page, re.S))


def test_the_plot_script_gives_the_page_its_images_and_tables(tmp_path):
    run = subprocess.run([sys.executable, str(SCRIPT), "--out", str(tmp_path)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    for image in IMAGES:
        assert (tmp_path / "images" / image).stat().st_size > 10000
    made = tables((tmp_path / "behaviour.md").read_text())
    committed = tables((DOCS / "behaviour.md").read_text())
    assert sorted(made) == sorted(committed) == sorted(TABLES)
    for name in TABLES:
        assert made[name].count("\n|") >= 2, name
        assert made[name] == committed[name], f"docs/behaviour.md's {name} table is not what make_plots.py gives"
    page = (DOCS / "behaviour.md").read_text()
    for image in IMAGES:
        assert f"images/{image}" in page


def test_the_page_states_what_its_tables_show():
    """The figures the text quotes are the measured ones."""
    page = (DOCS / "behaviour.md").read_text()
    shown = tables(page)
    text = " ".join(page.split())
    decimation = dict(zip(shown["decimation"].splitlines()[0].split("|")[2:-1],
                          shown["decimation"].splitlines()[2].split("|")[2:-1]))
    levels = {int(k): float(v) for k, v in decimation.items()}
    assert abs(levels[7]) <= 0.001 and levels[8] == -0.025 and levels[12] == -0.641 and levels[48] == -9.536
    assert "within 0.001 dB up to 7:1, loses 0.025 dB at 8:1" in text
    aliases = [row.split("|") for row in shown["aliases"].splitlines()[2:]]
    near = [float(r[5]) for r in aliases if r[1].strip() in ("48000 -> 44100", "44100 -> 48000")]
    assert -7 < max(near) and -31 < min(near) < -25  # "-6 to about -30 dB"
    assert "−6 to about −30 dB" in text
