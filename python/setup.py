"""Builds audioconverter._core: the library's sources and the binding, in one
extension module, so that `pip install --no-build-isolation ./python` needs
nothing but a C++20 compiler, the Python headers and pybind11.

The library's sources are found in AUDIOCONVERTER_SOURCE_DIR when it is set,
else in library/ beside this file (a source distribution carries them
there: `setup.py sdist` copies the public header, src/CMakeLists.txt and the
sources it lists), else in the project tree around this folder. They are
compiled with the flags the project's own build uses for them,
-ffp-contract=off above all, so the module's results are the library's bit
for bit.
"""
import os
import re
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
BUNDLED = "library"  # the library's sources inside a source distribution


def library_root():
    if os.environ.get("AUDIOCONVERTER_SOURCE_DIR"):
        return Path(os.environ["AUDIOCONVERTER_SOURCE_DIR"]).resolve()
    if (HERE / BUNDLED / "include" / "audio_converter.h").is_file():
        return HERE / BUNDLED
    return HERE.parent


ROOT = library_root()
HEADER = ROOT / "include" / "audio_converter.h"
if not HEADER.is_file():
    sys.exit(f"audioconverter: the library's sources are not at {ROOT} "
             "(set AUDIOCONVERTER_SOURCE_DIR to the project folder)")


def library_version():
    """The version the public header defines, as MAJOR.MINOR.PATCH.TWEAK."""
    text = HEADER.read_text()
    parts = [re.search(rf"#define AUDIOCONVERTER_VERSION_{name} (\d+)", text).group(1)
             for name in ("MAJOR", "MINOR", "PATCH", "TWEAK")]
    return ".".join(parts)


COMMON_FLAGS = ["-std=c++20", "-O2", "-g0", "-ffp-contract=off", "-fno-fast-math"]
LIBRARY_FLAGS = COMMON_FLAGS + ["-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
                                "-fvisibility-inlines-hidden", "-DAUDIOCONVERTER_BUILDING"]


def library_sources():
    """The library's sources, as src/CMakeLists.txt lists them: one list for
    the project's build and this one."""
    text = (ROOT / "src" / "CMakeLists.txt").read_text()
    block = re.search(r"set\(AUDIOCONVERTER_SOURCES\s(.*?)\)", text, re.S)
    if block is None:
        sys.exit("audioconverter: no AUDIOCONVERTER_SOURCES list in src/CMakeLists.txt")
    return [str(ROOT / "src" / name) for name in block.group(1).split()]


LIBRARY_SOURCES = library_sources()


class sdist_with_library(sdist):
    """A source distribution that builds alone: the package, and in
    library/ the library's public header, its source list and every file of
    src/ the sources may include."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        target = Path(base_dir) / BUNDLED
        library = [HEADER, ROOT / "src" / "CMakeLists.txt"]
        library += sorted(p for p in (ROOT / "src").rglob("*") if p.suffix in (".cpp", ".h", ".inc"))
        for path in library:
            copy = target / path.relative_to(ROOT)
            copy.parent.mkdir(parents=True, exist_ok=True)
            self.copy_file(str(path), str(copy))


class build_library_and_binding(build_ext):
    """Compiles the library's sources with the library's flags (no exceptions,
    hidden symbols), several at a time, and links them into the extension."""

    def build_extension(self, ext):
        compiler = self.compiler
        include_dirs = [str(ROOT / "include"), str(ROOT / "src")]
        jobs = int(os.environ.get("AUDIOCONVERTER_JOBS", min(os.cpu_count() or 1, 8)))

        def compile_one(source):
            return compiler.compile([source], output_dir=self.build_temp, include_dirs=include_dirs,
                                    extra_postargs=LIBRARY_FLAGS)[0]

        with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            ext.extra_objects = list(pool.map(compile_one, LIBRARY_SOURCES))
        super().build_extension(ext)


core = Pybind11Extension(
    "audioconverter._core",
    sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.cpp")),
    include_dirs=[str(ROOT / "include")],
    cxx_std=20,
    extra_compile_args=COMMON_FLAGS,
    extra_link_args=[f"-Wl,--version-script={HERE / 'extension.map'}"],
)

setup(
    version=library_version(),
    ext_modules=[core],
    cmdclass={"build_ext": build_library_and_binding, "sdist": sdist_with_library},
    zip_safe=False,
)
