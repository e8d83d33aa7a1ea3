#!/usr/bin/env python3
"""The DLL exports one plain name, imports only system DLLs and OrvaCommon.dll,
and carries every built GPU program under its resource type and number.
From OrvaCommon.dll it imports the three functions by the names an MSVC-built
library exports, and both the development library and the Microsoft-ABI
stand-in (whose names come from the compiler) export each of them."""
import re
import subprocess
import sys
from pathlib import Path

ALLOWED_IMPORTS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
    "msvcrt.dll", "ntdll.dll", "d3d11.dll", "dxgi.dll", "orvacommon.dll",
}
# OrvaCommon.dll's functions as MSVC decorates them.
COMMON_IMPORTS = {
    "?OnFatalError@Common@OrvaPlayer@@YAXPEB_WH0@Z",
    "?CreateAttributes@Common@OrvaPlayer@@YAXPEAPEAUIAttributes@12@@Z",
    "?CreateMemoryBufferFactory@Common@OrvaPlayer@@YAXPEAPEAUIMemoryBufferFactory@12@PEAVILogger@12@@Z",
}
# Resources the module must carry (type, number).
EXPECTED_PROGRAMS = {
    ("TEXTUREMAPVS", 102), ("FILTERAJUSTPS", 103), ("TEXTUREMAPPS", 104), ("YUV2RGBPS", 106), ("SRCONVOLUTION", 107),
    ("SRCOMPOSITOR", 108), ("AUTOENHANCE", 109), ("MOSAIC", 110), ("SDR2HDRPS", 111), ("HDR2SDRPS", 112),
    ("INVERSETELECINEPS", 114), ("NV12TORGBPS", 115),
}


def objdump(dll):
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(dll)], check=True,
                          capture_output=True, text=True).stdout


def readobj(option, path):
    return subprocess.run(["llvm-readobj", option, str(path)], check=True, capture_output=True, text=True).stdout


def imported_names(dll, library):
    """Names `dll` imports from `library` (case-insensitive DLL name)."""
    names, current = set(), None
    for line in readobj("--coff-imports", dll).splitlines():
        m = re.match(r"\s*Name: (\S+)", line)
        if m:
            current = m.group(1).lower()
        m = re.match(r"\s*Symbol: (\S+)", line)
        if m and current == library.lower():
            names.add(m.group(1))
    return names


def exported_names(dll):
    return set(re.findall(r"^\s*Name: (\S+)", readobj("--coff-exports", dll), re.M))


def resources(dll):
    text = readobj("--coff-resources", dll)
    found = set()
    current = None
    for line in text.splitlines():
        m = re.match(r"\s*Type: (\S+) \[", line)
        if m:
            current = m.group(1)
        m = re.match(r"\s*Name: \(ID (\d+)\)", line)
        if m and current:
            found.add((current, int(m.group(1))))
    return found


def main():
    dll = Path(sys.argv[1]) / "OrvaDX11Renderer.dll"
    dump = objdump(dll)
    failures = []

    names = dump.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    exports = re.findall(r"\]\s+(\S+)", names)
    if exports != ["Orva_GetVideoDeviceFactory"]:
        failures.append(f"exports {exports}")

    imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
    unexpected = imports - ALLOWED_IMPORTS
    if unexpected:
        failures.append(f"unexpected imports {sorted(unexpected)}")

    common = imported_names(dll, "OrvaCommon.dll")
    if common != COMMON_IMPORTS:
        failures.append(f"OrvaCommon.dll imports {sorted(common)}, expected {sorted(COMMON_IMPORTS)}")
    # Wine would load a module whose import is missing and stop only when it
    # is called: check that each library really exports every name.
    for library in (Path(sys.argv[1]) / "OrvaCommon.dll", Path(sys.argv[1]).parent / "msabi" / "OrvaCommon.dll"):
        absent = common - exported_names(library)
        if absent:
            failures.append(f"{library} does not export {sorted(absent)}")

    missing = EXPECTED_PROGRAMS - resources(dll)
    if missing:
        failures.append(f"missing programs {sorted(missing)}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
