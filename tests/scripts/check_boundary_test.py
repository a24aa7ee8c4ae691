#!/usr/bin/env python3
"""Tests of scripts/check-boundary.sh: a copy of the tree with one fault put in per case must
fail with that fault's file:line, and the clean copy (and harmless look-alikes) must pass.

Run: python3 tests/scripts/check_boundary_test.py
"""
import os
import shutil
import subprocess
import tempfile
import unittest

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(REPO, "scripts", "check-boundary.sh")
COPIED = ("core", "display", "peripherals", "comm", "platform", "tests", "bench", "fuzz",
          "CMakeLists.txt")

# (name, file, text appended to it (the file is created when missing), expected line part).
# The appended text starts on a new line; the expected part names the file and the line of the
# fault, counted from the line the text starts on (given as {line+N}).
FAULTS = (
    ("thread header", "core/probe.cpp", "#include <thread>\n",
     "core/probe.cpp:{line+0}: <thread> is not on"),
    ("host time header", "peripherals/probe.h", "#include <ctime>\n",
     "peripherals/probe.h:{line+0}: <ctime> is not on"),
    ("system header", "comm/probe.cpp", "\n#include <sys/socket.h>\n",
     "comm/probe.cpp:{line+1}: <sys/socket.h> is not on"),
    ("model class header", "display/probe.h", '#include "platform/board/fpga.h"\n',
     "display/probe.h:{line+0}: platform/board/fpga.h is not one of the platform's public"),
    ("host program header", "comm/probe.cpp", '#include "platform/host/io_pump.h"\n',
     "comm/probe.cpp:{line+0}: platform/host/io_pump.h is not one of"),
    ("monitor services", "core/probe.cpp", '#include "platform/monitor/monitor.h"\n',
     "core/probe.cpp:{line+0}: platform/monitor/monitor.h is not one of"),
    ("layer internals", "core/probe.cpp", '#include "platform/rtos/tx_internal.h"\n',
     "core/probe.cpp:{line+0}: platform/rtos/tx_internal.h is not one of"),
    ("test header", "display/probe.cpp", '#include "tests/support/log_reader.h"\n',
     "display/probe.cpp:{line+0}: tests/support/log_reader.h is neither firmware"),
    ("printf to stdout", "peripherals/probe.cpp", 'void f() { std::printf("x"); }\n',
     "peripherals/probe.cpp:{line+0}: std::printf is a host service"),
    ("file stream", "core/probe.cpp", 'bool g()\n{\n    return fopen("a", "r") != nullptr;\n}\n',
     "core/probe.cpp:{line+2}: fopen is a host service"),
    ("stream name", "display/probe.cpp", "void k(void* p) { (void)static_cast<FILE*>(p); }\n",
     "display/probe.cpp:{line+0}: FILE is a host service"),
    ("process exit", "core/probe.cpp", "void q() { (void)0; exit(1); }\n",
     "core/probe.cpp:{line+0}: exit is a host service"),
    ("host environment", "comm/probe.cpp", 'const char* h() { return getenv("HOME"); }\n',
     "comm/probe.cpp:{line+0}: getenv is a host service"),
    ("public header host include", "platform/net/nx_api.h", "#include <sys/socket.h>\n",
     "platform/net/nx_api.h:{line+0}: <sys/socket.h> is not on the firmware's list"),
    ("public header thread type", "platform/board/bus.h", "void BusOwner(pthread_t nThread);\n",
     "platform/board/bus.h:{line+0}: a public call header names the host type pthread_t"),
    ("public header descriptor stream", "platform/rtos/tx_api.h", "void TxLog(FILE* pFile);\n",
     "platform/rtos/tx_api.h:{line+0}: a public call header names the host type FILE"),
    ("public header host path", "platform/base/probe.h", 'constexpr char kPty[] = "/dev/ptmx";\n',
     'platform/base/probe.h:{line+0}: a public call header names the host path "/dev/ptmx"'),
    ("public header reaching internals", "platform/monitor/mon_types.h",
     '#include "platform/monitor/tfs_internal.h"\n',
     "platform/monitor/mon_types.h:{line+0}: a public call header includes "
     "platform/monitor/tfs_internal.h"),
    ("firmware linking the host layer", "CMakeLists.txt",
     "target_link_libraries(j4_firmware PUBLIC j4_platform)\n",
     "CMakeLists.txt:{line+0}: j4_firmware links the host program's layer "
     "(j4_firmware -> j4_platform -> j4_host)"),
)

# Look-alikes that are not faults.
HARMLESS = (
    ("allowed headers", "core/probe.cpp",
     "#include <atomic>\n#include <cstdio>\n#include <zlib.h>\n#include \"platform/board/uic_regs.h\"\n"
     "#include \"platform/monitor/mon_types.h\"\n#include \"comm/Protocol.h\"\n"),
    ("snprintf", "display/probe.cpp",
     "#include <cstdio>\nvoid f(char* p) { std::snprintf(p, 4, \"%d\", 1); }\n"),
    ("host names in comments and strings", "comm/probe.cpp",
     "// #include <thread>, and printf(\"x\") from a comment\n/*\n#include <unistd.h>\n*/\n"
     "const char* k = \"printf(stdout) FILE\";\n"),
    ("members named like the C library", "core/probe.cpp",
     "struct S { int remove(int); int exit(int); };\nint u(S* p) { return p->exit(1) + S().exit(2); }\n"),
)


class CheckBoundaryTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="boundary-")
        for name in COPIED:
            source = os.path.join(REPO, name)
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(self.root, name))
            elif os.path.isfile(source):
                shutil.copy(source, self.root)

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_check(self):
        done = subprocess.run([SCRIPT, self.root], capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout

    def append(self, path, text):
        full = os.path.join(self.root, path)
        old = ""
        if os.path.exists(full):
            with open(full) as f:
                old = f.read()
        if old and not old.endswith("\n"):
            old += "\n"
        with open(full, "w") as f:
            f.write(old + text)
        return old.count("\n") + 1   # the line the appended text starts on

    def test_the_tree_passes(self):
        code, out = self.run_check()
        self.assertEqual((0, ""), (code, out))

    def test_each_fault_fails_with_its_line(self):
        for name, path, text, expected in FAULTS:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                line = self.append(path, text)
                for n in range(5):
                    expected = expected.replace("{line+%d}" % n, str(line + n))
                code, out = self.run_check()
                self.assertEqual(1, code, out)
                self.assertIn(expected, out)
                self.assertEqual(1, len(out.splitlines()), out)   # the one fault, once

    def test_look_alikes_pass(self):
        for name, path, text in HARMLESS:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.append(path, text)
                code, out = self.run_check()
                self.assertEqual((0, ""), (code, out))


if __name__ == "__main__":
    unittest.main()
