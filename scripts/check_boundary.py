#!/usr/bin/env python3
"""The platform boundary: the firmware sees only the platform's public calls.

Reads the source tree (no build needed) and prints one line per offence, "file:line: why", then
exits 1; exits 0 when there is none. It checks that:
  - a firmware file (core/, display/, peripherals/, comm/; *.cpp and *.h) includes, of the system
    headers, only the allow-list below: a new host header fails until someone decides it has no
    host side and adds it here;
  - a firmware file calls none of the C library's host services (files, streams, the process,
    the host environment) that <cstdio> and <cstdlib> also declare: <cstdio> is here for
    snprintf and vsnprintf alone, <cstdlib> for conversions, the heap and rand;
  - a firmware file includes, of platform/, only the public call headers below;
  - those public headers include no host header and no platform header outside that list, and
    name no Linux type or host path;
  - the firmware library does not link the host program's layer (j4_host): the link graph is
    read from the CMake files' j4_layer and target_link_libraries calls, transitively, so a
    link through an interface library (j4_platform) counts too.

Usage: check_boundary.py [ROOT] (default: the repository this script lives in).
"""
import fnmatch
import os
import re
import sys

FIRMWARE_DIRS = ("core", "display", "peripherals", "comm")
SOURCE_SUFFIXES = (".cpp", ".h")

# The standard headers the firmware may include: the freestanding-ish C and C++ library, as the
# firmware uses it today. <atomic> is plain C++ memory ordering (the flags an interrupt handler
# and the threads share), no host service. <cstdio> is for snprintf and vsnprintf only and
# <cstdlib> for strtol, the heap and rand (HOST_CALLS below keeps the rest out). <memory> is for
# unique_ptr, <vector> for the timer queue; <new> for the nothrow forms; <climits> for the
# integer limits, <cmath> for the rotations' sines and cosines.
ALLOWED_SYSTEM_HEADERS = {
    "algorithm", "atomic", "cctype", "climits", "cmath", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib",
    "cstring", "memory", "new", "type_traits", "vector",
}
# The libraries the firmware links: XML, compression, MD5 (the Z40 login).
ALLOWED_LIBRARY_HEADERS = {"expat.h", "zlib.h", "md5.h"}

# The platform's public call headers: what the board's own software would offer the firmware.
PUBLIC_PLATFORM_HEADERS = (
    "platform/base/*.h",
    "platform/rtos/tx_api.h",
    "platform/net/nx_api.h",
    "platform/net/nx_dns.h",
    "platform/net/nx_dhcp.h",
    "platform/net/nx_http_server.h",
    "platform/net/nx_http_client.h",
    "platform/net/nx_icmp.h",
    "platform/monitor/mon_types.h",   # the monitor's entry and its types; monlib.h wraps them
    "platform/board/*_regs.h",        # register maps
    "platform/board/bus.h",           # reg8/16/32, fixed memory regions
    "platform/board/cpu.h",           # the processor's machine state register
)

# C library services with a host side, whichever header declares them.
HOST_CALLS = (
    "fopen", "freopen", "fclose", "fread", "fwrite", "fgets", "fputs", "fgetc", "fputc", "getc",
    "putc", "ungetc", "gets", "puts", "getchar", "putchar", "printf", "fprintf", "vprintf",
    "vfprintf", "scanf", "fscanf", "vscanf", "vfscanf", "perror", "fflush", "fseek", "ftell",
    "rewind", "fgetpos", "fsetpos", "setbuf", "setvbuf", "tmpfile", "tmpnam", "popen", "pclose",
    "getenv", "setenv", "putenv", "unsetenv", "system", "exit", "_Exit", "quick_exit", "atexit",
    "at_quick_exit", "abort",
)
HOST_STREAMS = ("stdin", "stdout", "stderr", "FILE")
# Words after which a name is called, not declared.
CALL_KEYWORDS = {"return", "else", "do", "case", "throw", "co_return", "co_await", "co_yield"}

# Linux types and names a public header must not show the firmware.
LINUX_NAMES = re.compile(
    r"\b(pthread_\w+|sockaddr\w*|socklen_t|termios|FILE|time_t|timespec|timeval|pid_t|ssize_t|"
    r"off_t|mode_t|fd_set|pollfd|sig_atomic_t|sigset_t|DIR|std::(thread|mutex|condition_variable|"
    r"chrono|filesystem|fstream|ifstream|ofstream|iostream|ostream|istream|string))\b")
HOST_PATH = re.compile(r'"/(dev|tmp|proc|sys|etc|home|usr|var|run|root)(/[^"]*)?"')

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(<([^>\n]+)>|"([^"\n]+)"|(.*))', re.M)
HOST_CALL = re.compile(r"(?<![\w.>:])(std::)?(%s)\s*\(" % "|".join(HOST_CALLS))
HOST_STREAM = re.compile(r"(?<![\w.>:])(std::)?(%s)\b" % "|".join(HOST_STREAMS))
STD_HOST_CALL = re.compile(r"\bstd::(%s)\b" % "|".join(HOST_CALLS + HOST_STREAMS))


def blank_comments_and_strings(text, keep_strings=False):
    """The text with comments and (unless keep_strings) the insides of string and character
    literals blanked, line breaks kept: line numbers stay and nothing inside them counts as
    code. Include lines are read from the original text."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            # Raw strings do not occur in the firmware; a backslash escapes the next character.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j, n)
            closed = j < n and text[j] == c
            end = j + 1 if closed else j
            out.append(text[i:end] if keep_strings else c + " " * (j - i - 1) + (c if closed else ""))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def includes(text):
    """(line, kind, name) for each include of text: kind 'system', 'quoted' or 'other'. Include
    lines inside block comments are skipped."""
    code_lines = blank_comments_and_strings(text).split("\n")
    for m in INCLUDE.finditer(text):
        line = line_of(text, m.start())
        # An include inside a comment is blanked in code: its '#' is gone there.
        if "#" not in code_lines[line - 1]:
            continue
        if m.group(2) is not None:
            yield line, "system", m.group(2).strip()
        elif m.group(3) is not None:
            yield line, "quoted", m.group(3).strip()
        else:
            yield line, "other", m.group(4).strip()


def declares(code, offset):
    """Whether the name at offset is declared rather than called: a type name stands before it
    (int exit(int); inside a class is a member of the firmware's own)."""
    before = re.search(r"(\w+)\s*$", code[max(0, offset - 80):offset])
    return before is not None and before.group(1) not in CALL_KEYWORDS


def is_public_platform_header(path):
    return any(fnmatch.fnmatchcase(path, pattern) for pattern in PUBLIC_PLATFORM_HEADERS)


def resolve(root, including_file, name):
    """The repository path a quoted include names: next to the including file first, as the
    compiler looks, then from the repository root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return os.path.normpath(name)


def system_header_offence(name):
    if name in ALLOWED_SYSTEM_HEADERS or name in ALLOWED_LIBRARY_HEADERS:
        return None
    return "<%s> is not on the firmware's list of host-free headers" % name


def firmware_files(root):
    for top in FIRMWARE_DIRS:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def check_firmware_file(root, path, offences):
    text = read(root, path)
    for line, kind, name in includes(text):
        where = "%s:%d" % (path, line)
        if kind == "system":
            why = system_header_offence(name)
            if why:
                offences.append("%s: %s" % (where, why))
        elif kind == "other":
            offences.append("%s: include of %s: firmware includes only named headers" % (where, name))
        else:
            target = resolve(root, path, name)
            top = target.split("/", 1)[0]
            if top == "platform":
                if not is_public_platform_header(target):
                    offences.append("%s: %s is not one of the platform's public call headers" %
                                    (where, target))
            elif top not in FIRMWARE_DIRS:
                offences.append("%s: %s is neither firmware nor a public platform header" %
                                (where, target))
    code = blank_comments_and_strings(text)
    seen = set()
    for pattern in (HOST_CALL, HOST_STREAM, STD_HOST_CALL):
        for m in pattern.finditer(code):
            if pattern is HOST_CALL and declares(code, m.start()):
                continue
            line = line_of(code, m.start())
            key = (line, m.group(0).rstrip("( \t"))
            if key in seen:
                continue
            seen.add(key)
            offences.append("%s:%d: %s is a host service of the C library; the firmware goes "
                            "through the monitor" % (path, line, key[1]))


def check_public_headers(root, offences):
    """Every public header stays free of host headers and Linux names, and includes, of
    platform/, public headers only: as each of those is checked too, whatever a firmware file
    includes through one is as clean as the header itself."""
    headers = []
    for pattern in PUBLIC_PLATFORM_HEADERS:
        folder = os.path.dirname(pattern)
        full = os.path.join(root, folder)
        names = sorted(os.listdir(full)) if os.path.isdir(full) else []
        found = [folder + "/" + name for name in names
                 if fnmatch.fnmatchcase(folder + "/" + name, pattern)]
        if not found and "*" not in pattern:
            offences.append("%s: listed as a public call header but missing" % pattern)
        headers.extend(path for path in found if path not in headers)
    for path in headers:
        text = read(root, path)
        for line, kind, name in includes(text):
            if kind == "system":
                why = system_header_offence(name)
                if why:
                    offences.append("%s:%d: %s, in a public call header" % (path, line, why))
            elif kind == "quoted":
                target = resolve(root, path, name)
                if not is_public_platform_header(target):
                    offences.append("%s:%d: a public call header includes %s, which is not one" %
                                    (path, line, target))
        code = blank_comments_and_strings(text)
        for m in LINUX_NAMES.finditer(code):
            offences.append("%s:%d: a public call header names the host type %s" %
                            (path, line_of(code, m.start()), m.group(1)))
        code_and_strings = blank_comments_and_strings(text, keep_strings=True)
        for m in HOST_PATH.finditer(code_and_strings):
            offences.append("%s:%d: a public call header names the host path %s" %
                            (path, line_of(code_and_strings, m.start()), m.group(0)))


CMAKE_CALL = re.compile(r"\b(j4_layer|target_link_libraries)\s*\(([^)]*)\)", re.S)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES"}


def cmake_links(root):
    """target -> [(dependency, file, line)] from every CMakeLists.txt's j4_layer and
    target_link_libraries calls."""
    links = {}
    for dirpath, dirnames, names in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
        if "CMakeLists.txt" not in names:
            continue
        path = os.path.relpath(os.path.join(dirpath, "CMakeLists.txt"), root)
        text = read(root, path)
        code = re.sub(r"#[^\n]*", lambda m: " " * len(m.group(0)), text)
        for m in CMAKE_CALL.finditer(code):
            words = m.group(2).split()
            if not words:
                continue
            target, deps = words[0], words[1:]
            if m.group(1) == "j4_layer":
                deps = deps[1:]   # the layer's folder
            line = line_of(code, m.start())
            for dep in deps:
                if dep not in LINK_KEYWORDS:
                    links.setdefault(target, []).append((dep, path, line))
    return links


def check_firmware_link(root, offences, firmware="j4_firmware", host="j4_host"):
    links = cmake_links(root)
    if firmware not in links:
        offences.append("CMakeLists.txt: no target_link_libraries line for %s found: its link "
                        "cannot be checked" % firmware)
        return
    # Breadth first, so the shortest chain is the one reported.
    chains = [[(firmware, None, None)]]
    seen = {firmware}
    while chains:
        chain = chains.pop(0)
        for dep, path, line in links.get(chain[-1][0], []):
            if dep in seen:
                continue
            seen.add(dep)
            longer = chain + [(dep, path, line)]
            if dep == host:
                names = " -> ".join(step[0] for step in longer)
                first = longer[1]
                offences.append("%s:%d: %s links the host program's layer (%s); link it "
                                "into j4sim and the test programs instead" %
                                (first[1], first[2], firmware, names))
                return
            chains.append(longer)


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    offences = []
    for path in firmware_files(root):
        check_firmware_file(root, path, offences)
    check_public_headers(root, offences)
    check_firmware_link(root, offences)
    for offence in offences:
        print(offence)
    sys.stdout.flush()
    if offences:
        print("platform boundary: %d offence(s)" % len(offences), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
