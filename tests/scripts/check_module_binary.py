#!/usr/bin/env python3
"""The DLL exports one plain name, imports only system DLLs and OrvaCommon.dll,
and carries every built GPU program under its resource type and number."""
import re
import subprocess
import sys
from pathlib import Path

ALLOWED_IMPORTS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
    "msvcrt.dll", "ntdll.dll", "d3d11.dll", "dxgi.dll", "orvacommon.dll",
}
# Resources the module must carry (type, number).
EXPECTED_PROGRAMS = {("TEXTUREMAPVS", 102), ("FILTERAJUSTPS", 103), ("TEXTUREMAPPS", 104), ("YUV2RGBPS", 106),
                     ("SDR2HDRPS", 111), ("HDR2SDRPS", 112), ("NV12TORGBPS", 115)}


def objdump(dll):
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(dll)], check=True,
                          capture_output=True, text=True).stdout


def resources(dll):
    text = subprocess.run(["llvm-readobj", "--coff-resources", str(dll)], check=True,
                          capture_output=True, text=True).stdout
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

    missing = EXPECTED_PROGRAMS - resources(dll)
    if missing:
        failures.append(f"missing programs {sorted(missing)}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
