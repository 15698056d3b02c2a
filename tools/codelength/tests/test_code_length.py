#!/usr/bin/env python3
"""The length check on a small tree of its own: the limits fall where they
should, braces in literals, comments and preprocessor lines count for
nothing, the skip list and the test folders are left out, and the report
is the same from run to run."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "code-length")


# Lines of a body that hide braces every way they can.
TRICKY = textwrap.dedent(
    """\
    const char* open = "{{{";
    const char* close = "}}} \\" }";
    char c = '{';
    char d = '}';
    char q = '\\'';
    // a comment with a brace {
    /* and a block {
       that runs } over lines { */
    const char* raw = R"x(a raw text { with "quotes" }} )x";
    long big = 1'000; char e = '{';
#define OPEN_BRACE {
#define MULTI_LINE(x) \\
    if (x) {
    auto lambda = [](int v) { return v + 1; };
    struct Local { int f() { return 1; } };
    """
)


class Tree:
    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def run(self, *args):
        done = subprocess.run(
            [sys.executable, SCRIPT, "--no-git", "--root", self.root, *args],
            capture_output=True,
            text=True,
            timeout=60,
        )
        return done.returncode, done.stdout.splitlines(), done.stderr


def exact(name, lines):
    """A function of `lines` lines whose statements are one per line."""
    return f"int {name}(int n) {{\n" + "".join(f"    n += {i};\n" for i in range(lines - 3)) + "    return n;\n}\n"


class CodeLengthTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.addCleanup(self.tree.dir.cleanup)

    def test_a_function_of_81_lines_is_reported_and_one_of_80_is_not(self):
        self.tree.write("core/a.cc", exact("Eighty", 80) + "\n" + exact("EightyOne", 81))
        code, out, err = self.tree.run()
        self.assertEqual(err, "")
        self.assertEqual(code, 1)
        self.assertEqual(out[0], "function core/a.cc:82 EightyOne: 81 lines")
        self.assertEqual(len(out), 2)
        self.assertTrue(out[-1].startswith("1 functions over 80 lines, 0 files over 1000 lines"))

    def test_braces_in_literals_comments_and_preprocessor_lines_count_for_nothing(self):
        inner = "".join("    " + line + "\n" if not line.startswith("#") else line + "\n"
                        for line in TRICKY.splitlines())
        count = inner.count("\n")
        tricky = (
            "int Tricky(int n) {\n" + inner + "".join(f"    n += {i};\n" for i in range(80 - 3 - count))
            + "    return n;\n}\n"
        )
        self.assertEqual(tricky.count("\n"), 80)
        # What follows is measured from its own braces, not thrown off.
        self.tree.write("core/b.cc", tricky + exact("After", 81))
        code, out, _ = self.tree.run()
        self.assertEqual(code, 1)
        self.assertEqual(out[0], "function core/b.cc:81 After: 81 lines")
        self.assertEqual(len(out), 2)
        _, listed, _ = self.tree.run("--list")
        self.assertIn("    80  core/b.cc:1  Tricky", listed)

    def test_members_classes_and_constructors_are_named_and_measured(self):
        self.tree.write(
            "core/c.h",
            textwrap.dedent(
                """\
                namespace outer {
                class QV_CAPABILITY("x") Widget final : public Base {
                public:
                    Widget() : m_a{1}, m_b(2) {
                        Start();
                    }
                    bool operator==(const Widget& o) const { return m_a == o.m_a; }
                    int Size() const QV_REQUIRES(m_lock) { return m_b; }
                    int m_a QV_GUARDED_BY(m_lock){};
                };
                constexpr int kTable[] = {
                    1, 2, 3,
                };
                }  // namespace outer
                """
            ),
        )
        _, listed, _ = self.tree.run("--list")
        self.assertEqual(
            listed,
            [
                "     3  core/c.h:4  Widget::Widget",
                "     1  core/c.h:7  Widget::operator==",
                "     1  core/c.h:8  Widget::Size",
                "    14  core/c.h",
            ],
        )

    def test_a_file_over_1000_lines_is_reported(self):
        self.tree.write("core/long.cc", "int x;\n" * 1001)
        self.tree.write("core/fits.cc", "int y;\n" * 1000)
        code, out, _ = self.tree.run()
        self.assertEqual(code, 1)
        self.assertEqual(out[:-1], ["file core/long.cc: 1001 lines"])

    def test_tests_and_skipped_entries_are_left_out(self):
        self.tree.write("core/tests/t.cc", exact("InATest", 200))
        self.tree.write("core/testing/fake.h", exact("InSupport", 200))
        self.tree.write("tools/tool.cc", exact("InATool", 200))
        # A table that fills most of a file, and a generated function.
        table = "constexpr int kLong[] = {\n" + "    1,\n" * 990 + "};\n"
        self.tree.write("core/tables.cc", table + "int x;\n" * 20 + exact("Generated", 100))
        skip = os.path.join(self.tree.root, "skip.txt")
        with open(skip, "w", encoding="utf-8") as f:
            f.write("# why each is left out\ncore/tables.cc:kLong  # a long table\n")
            f.write("core/tables.cc:Generated  # made by a generator\n")
        code, out, _ = self.tree.run("--skip", skip)
        self.assertEqual(code, 0, out)
        self.assertTrue(out[-1].startswith("0 functions over 80 lines, 0 files over 1000 lines"))
        code, out, _ = self.tree.run("--skip", os.devnull)
        self.assertEqual(out[:-1], ["function core/tables.cc:1013 Generated: 100 lines",
                                    "file core/tables.cc: 1112 lines"])

    def test_paths_narrow_the_set_and_the_report_is_the_same_every_run(self):
        self.tree.write("one/a.cc", exact("A", 90))
        self.tree.write("two/b.cc", exact("B", 95) + exact("C", 85))
        first = self.tree.run()
        self.assertEqual(first, self.tree.run())
        self.assertEqual(
            first[1][:-1],
            ["function one/a.cc:1 A: 90 lines", "function two/b.cc:1 B: 95 lines",
             "function two/b.cc:96 C: 85 lines"],
        )
        code, out, _ = self.tree.run("two")
        self.assertEqual(out[:-1], ["function two/b.cc:1 B: 95 lines", "function two/b.cc:96 C: 85 lines"])
        code, out, _ = self.tree.run("--max-function", "95", "two/b.cc")
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
