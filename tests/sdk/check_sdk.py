#!/usr/bin/env python3
"""Checks of the SDK that need no Windows program.

    check_sdk.py layout PREFIX SOURCE BUILD
        The installed folder holds exactly the files a player team takes, its
        headers reach nothing outside themselves and the Windows SDK, its
        import libraries name the DLL's one export, and nothing in it points
        back into the build or source folders.
    check_sdk.py switches PREFIX COMPILER [FLAGS...]
        Each installed header included before <windows.h> (compiled by the
        given compiler) leaves <windows.h> as it is alone: no macro of it
        hidden or changed, none of the host's switches set.
    check_sdk.py guide SOURCE
        The host guide cannot rot: each C++ block in it is a file of
        docs/examples word for word (those files are compiled and run against
        the installed SDK), each example file is shown, and every result code
        and attribute key of the public headers is explained."""
import concurrent.futures
import re
import subprocess
import sys
from pathlib import Path

# What a public header may include besides the other installed headers: the
# C headers the records need and the Windows SDK.
SYSTEM_HEADERS = {"stddef.h", "stdint.h", "windows.h", "unknwn.h", "d3d11.h"}
# The host's own FFmpeg headers, for the one header compiled against them;
# no other public header may reach FFmpeg (or that header).
FFMPEG_HELPER = "FFmpegFrameRecord.h"
FFMPEG_HEADERS = {"libavutil/frame.h", "libavutil/pixfmt.h", "libavutil/version.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
FENCE = re.compile(r"^```([^\n]*)\n(.*?)^```$", re.M | re.S)


def tree(folder):
    return {p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file()}


def tool_output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def archive_machines(path):
    """The machine type of each object and short import member of a COFF archive."""
    data = path.read_bytes()
    machines = []
    at = 8  # past "!<arch>\n"
    while at + 60 <= len(data):
        name, size = data[at:at + 16].strip(), int(data[at + 48:at + 58])
        body = data[at + 60:at + 60 + size]
        if name not in (b"/", b"//"):
            short_import = body[:4] == b"\x00\x00\xff\xff"
            machines.append(int.from_bytes(body[6:8] if short_import else body[0:2], "little"))
        at += 60 + size + (size & 1)
    return machines


def check_layout(prefix, source, build):
    prefix, source, build = (Path(a).resolve() for a in (prefix, source, build))
    failures = []

    headers = sorted(p.name for p in (source / "include").glob("*.h"))
    examples = sorted(p.relative_to(source / "docs" / "examples").as_posix()
                      for p in (source / "docs" / "examples").rglob("*") if p.is_file())
    expected = {
        "bin/OrvaDX11Renderer.dll", "bin/OrvaCommon.dll", "bin/README.txt",
        "lib/OrvaDX11Renderer.lib", "lib/libOrvaDX11Renderer.dll.a", "lib/OrvaCommon.def",
        "lib/cmake/OrvaDX11Renderer/OrvaDX11RendererConfig.cmake",
        "lib/cmake/OrvaDX11Renderer/OrvaDX11RendererConfigVersion.cmake",
        "share/doc/OrvaDX11Renderer/HOST-GUIDE.md",
    }
    expected |= {f"include/{h}" for h in headers}
    expected |= {f"share/doc/OrvaDX11Renderer/examples/{e}" for e in examples}
    installed = tree(prefix)
    for path in sorted(expected - installed):
        failures.append(f"missing: {path}")
    for path in sorted(installed - expected):
        failures.append(f"not part of the SDK: {path}")

    for header in sorted((prefix / "include").glob("*.h")):
        text = header.read_text()
        for kind, name in INCLUDE.findall(text):
            if kind == '"' and not (prefix / "include" / name).is_file():
                failures.append(f"{header.name} includes \"{name}\", which is not installed")
            ffmpeg = header.name == FFMPEG_HELPER and name in FFMPEG_HEADERS
            if kind == "<" and name not in SYSTEM_HEADERS and not ffmpeg:
                failures.append(f"{header.name} includes <{name}>, neither a C nor a Windows SDK header")
            if name == FFMPEG_HELPER:
                failures.append(f"{header.name} includes {name}: only a host compiles FFmpeg's declarations")
        if re.search(r"\bImpl\b|frame/", text):
            failures.append(f"{header.name} mentions the implementation")

    readme = (prefix / "bin" / "README.txt")
    if readme.is_file() and "STAND-IN" not in readme.read_text():
        failures.append("bin/README.txt does not mark OrvaCommon.dll as a stand-in")

    # The module-definition file the .lib is made from lists what the DLL exports.
    def_text = (source / "cmake" / "sdk" / "OrvaDX11Renderer.def").read_text()
    listed = set(re.findall(r"^\s+(\w+)\s*$", def_text.split("EXPORTS", 1)[1], re.M))
    exports = set(re.findall(r"Name: (\S+)", tool_output("llvm-readobj", "--coff-exports",
                                                          str(prefix / "bin" / "OrvaDX11Renderer.dll"))))
    if listed != exports:
        failures.append(f"the .def lists {sorted(listed)}, the DLL exports {sorted(exports)}")
    for library in ("OrvaDX11Renderer.lib", "libOrvaDX11Renderer.dll.a"):
        symbols = tool_output("llvm-nm", str(prefix / "lib" / library))
        for name in exports:
            if f"__imp_{name}" not in symbols:
                failures.append(f"lib/{library} does not import {name}")
    machines = archive_machines(prefix / "lib" / "OrvaDX11Renderer.lib")
    if not machines or any(machine != 0x8664 for machine in machines):
        failures.append(f"lib/OrvaDX11Renderer.lib is not all x64: machines {[hex(m) for m in machines]}")
    if "OrvaDX11Renderer.dll" not in tool_output("llvm-readobj", str(prefix / "lib" / "OrvaDX11Renderer.lib")):
        failures.append("lib/OrvaDX11Renderer.lib does not name OrvaDX11Renderer.dll")

    # The guide names what a player's OrvaCommon.dll must export: what the stand-in exports.
    common = set(re.findall(r"Name: (\S+)", tool_output("llvm-readobj", "--coff-exports",
                                                         str(prefix / "bin" / "OrvaCommon.dll"))))
    named = set(re.findall(r"^(\?\w+@\S+)$", (prefix / "share/doc/OrvaDX11Renderer/HOST-GUIDE.md").read_text(), re.M))
    if common != named:
        failures.append(f"the guide names {sorted(named)}, OrvaCommon.dll exports {sorted(common)}")
    # ... and what the module-definition file for hosts' own libraries exports.
    def_path = prefix / "lib" / "OrvaCommon.def"
    if def_path.is_file():
        exported = set(re.findall(r"^\s+(\?\S+) = _Z\w+\s*$", def_path.read_text(), re.M))
        if exported != common:
            failures.append(f"lib/OrvaCommon.def exports {sorted(exported)}, OrvaCommon.dll {sorted(common)}")

    # Movable: no installed text names the folders it was made from.
    for path in sorted(installed & expected):
        if path.endswith((".cmake", ".h", ".md", ".txt", ".cpp")):
            text = (prefix / path).read_text(errors="replace")
            for folder in (str(source), str(build)):
                if folder in text:
                    failures.append(f"{path} names {folder}")

    # Every interface with an identifier is in the consumers' identifier table.
    declared = set()
    for header in (prefix / "include").glob("*.h"):
        declared |= set(re.findall(r"^ORVA_INTERFACE_ID\([\w:]+, (\w+),", header.read_text(), re.M))
    table = set(re.findall(r"SDK_TEST_IDENTIFIER\([\w:]+, (\w+),",
                           (source / "tests" / "sdk" / "InterfaceIdentifiers.h").read_text()))
    for name in sorted(declared - table):
        failures.append(f"tests/sdk/InterfaceIdentifiers.h does not check {name}")
    for header in sorted((prefix / "include").glob("*.h")):
        for name in re.findall(r"ORVA_DEFINE_GUID\((IID_\w+),", header.read_text()):
            failures.append(f"{header.name} defines {name} without ORVA_INTERFACE_ID: __uuidof cannot find it")

    return failures, f"sdk layout: {len(installed)} files"


def check_guide(source):
    source = Path(source).resolve()
    guide = (source / "docs" / "HOST-GUIDE.md").read_text()
    examples = source / "docs" / "examples"
    failures = []

    shown = set()
    for info, body in FENCE.findall(guide):
        words = info.split()
        # Any spelling of C or C++ is code a player copies: it must be a compiled file.
        if not words or words[0].lower() not in ("cpp", "c++", "cxx", "cc", "c", "h", "hpp"):
            continue
        if len(words) != 2:
            failures.append(f"a cpp block without an example file name: ```{info}")
            continue
        name = words[1]
        shown.add(name)
        path = examples / name
        if not path.is_file():
            failures.append(f"the guide shows {name}, which docs/examples does not have")
        elif path.read_text() != body:
            failures.append(f"the guide's {name} differs from docs/examples/{name}")
    for path in sorted(examples.iterdir()):
        if path.name not in shown:
            failures.append(f"docs/examples/{path.name} is not shown in the guide")

    include = source / "include"
    names = re.findall(r"^\s+((?:ERR|QR)_[A-Z0-9_]+) = ", (include / "OrvaResultCodes.h").read_text(), re.M)
    names += re.findall(r"ORVA_DEFINE_GUID\((ATTR_[A-Z0-9_]+),", (include / "OrvaAttributeKeys.h").read_text())
    names += re.findall(r"ORVA_DEFINE_GUID\((ATTR_[A-Z0-9_]+),", (include / "ILoggerProvider.h").read_text())
    for name in names:
        if f"`{name}`" not in guide:
            failures.append(f"the guide does not explain `{name}`")

    return failures, f"host guide: {len(shown)} examples, {len(names)} codes and keys"


# Switches a host sets before <windows.h>; a public header sets none of them.
WINDOWS_SWITCHES = {"WIN32_LEAN_AND_MEAN", "VC_EXTRALEAN", "NOMINMAX", "STRICT", "NO_STRICT", "UNICODE", "_UNICODE",
                    "_WIN32_WINNT", "WINVER", "NTDDI_VERSION", "_WIN32_IE", "WIN32_NO_STATUS", "INITGUID",
                    "COBJMACROS", "CINTERFACE", "NOGDI", "NOUSER", "NOMSG", "NOSERVICE", "NOMCX", "NOIME",
                    "NOCRYPT", "NOKERNEL", "NOWINRES", "OEMRESOURCE", "NOCOMM", "NOSOUND", "NOHELP", "NOMB"}


def macros(command, text):
    """The macros a translation unit of `text` ends with, name -> definition."""
    result = subprocess.run(command + ["-dM", "-E", "-x", "c++", "-"], input=text, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(result.stderr)
    defined = {}
    for line in result.stdout.splitlines():
        match = re.match(r"#define (\w+)(\([^)]*\))? ?(.*)$", line)
        if match:
            defined[match.group(1)] = (match.group(2) or "") + match.group(3)
    return defined


def check_switches(prefix, *command):
    """Each public header included before <windows.h> leaves every macro of
    <windows.h> as it is on its own, and sets none of the host's switches."""
    command = list(command)
    # Both units end with the same C and Windows SDK headers (the ones a
    # public header may include), so only what the header itself does shows.
    c_headers = "#include <stddef.h>\n#include <stdint.h>\n"
    windows = "#include <windows.h>\n#include <unknwn.h>\n#include <d3d11.h>\n"
    alone = macros(command, c_headers + windows)
    failures = []
    headers = sorted(Path(prefix, "include").glob("*.h"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        firsts = list(pool.map(lambda h: macros(command, f'{c_headers}#include "{h.name}"\n{windows}'), headers))
    for header, first in zip(headers, firsts):
        # Names with two underscores are the compiler's and the C library's.
        missing = sorted(name for name in alone if name not in first and not name.startswith("__"))
        changed = sorted(name for name in alone
                         if name in first and first[name] != alone[name] and not name.startswith("__"))
        added = sorted(name for name in WINDOWS_SWITCHES if name in first and name not in alone)
        if missing:
            failures.append(f"{header.name} before <windows.h> hides {len(missing)} of its macros: {missing[:5]}")
        if changed:
            failures.append(f"{header.name} before <windows.h> changes {changed[:5]}")
        if added:
            failures.append(f"{header.name} sets the host's switches {added}")
    return failures, f"windows switches: {len(headers)} headers, {len(alone)} macros of <windows.h>"


def main():
    checks = {"layout": check_layout, "guide": check_guide, "switches": check_switches}
    failures, summary = checks[sys.argv[1]](*sys.argv[2:])
    for failure in failures:
        print(failure)
    print(f"{summary}, {len(failures)} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
