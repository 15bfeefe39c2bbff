"""The zepcore Python module: pure Python over the C ABI (ctypes), so installing it needs no
compiler and no network: `pip install ./python`. The library itself is installed apart
(`make install`, or the Debian packages)."""
import pathlib
import re

from setuptools import setup

HERE = pathlib.Path(__file__).resolve().parent


def engine_version() -> str:
    """The version from the engine's one place for it, project(VERSION ...) in CMakeLists.txt."""
    text = (HERE.parent / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\s*zepcore\s+VERSION\s+([0-9.]+)", text).group(1)


setup(
    name="zepcore",
    version=engine_version(),
    description="Python access to the zepcore painting and imaging engine",
    packages=["zepcore"],
    # The header is read at import time to declare every export; the package carries a copy.
    package_data={"zepcore": ["zepcore.h"]},
    python_requires=">=3.9",
    install_requires=["numpy"],
)
