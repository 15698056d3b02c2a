#!/usr/bin/env python3
"""scripts/check-includes on small trees made for each case: the rank rule and
the circles between modules of one rank."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, '..', 'check-includes')


def inc(*names):
    return ''.join(f'#include "{n}"\n' for n in names)


class CheckIncludes(unittest.TestCase):
    def check(self, layers, files):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        os.makedirs(os.path.join(root, 'scripts'))
        shutil.copy(CHECK, os.path.join(root, 'scripts', 'check-includes'))
        with open(os.path.join(root, 'scripts', 'layers'), 'w') as f:
            f.write(layers)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        # A repository of its own, so that the tree is the root and its files are the ones checked.
        subprocess.run(['git', 'init', '-q', root], check=True)
        p = subprocess.run([sys.executable, os.path.join(root, 'scripts', 'check-includes')], cwd=root,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return p.returncode, p.stdout

    def test_circles_and_ranks(self):
        # (what, layers, files, exit code, lines expected in the output)
        cases = [
            ('a tree in order passes', '1 base/\n2 top/\n',
             {'base/B.h': '', 'top/T.cc': inc('top/T.h', 'base/B.h'), 'top/T.h': ''}, 0, []),
            ('a lower module including a higher one', '1 base/\n2 top/\n',
             {'base/B.cc': '\n' + inc('top/T.h'), 'top/T.h': ''}, 1,
             ['base/B.cc:2: base/ (rank 1) includes top/T.h of top/ (rank 2), a higher layer']),
            ('two modules of one rank including each other', '1 ui/\n1 win/\n',
             {'ui/W.cc': inc('ui/W.h', 'win/F.h'), 'ui/W.h': '', 'win/F.h': '', 'win/F.cc': inc('ui/W.h')}, 1,
             ['ui/, win/ include each other in a circle: ui/W.cc:2 (ui/ -> win/); win/F.cc:1 (win/ -> ui/)']),
            ('a circle through three modules is one finding', '1 a/\n1 b/\n1 c/\n',
             {'a/A.h': inc('b/B.h'), 'b/B.h': inc('c/C.h'), 'c/C.h': inc('a/A.h')}, 1,
             ['a/, b/, c/ include each other in a circle: a/A.h:1 (a/ -> b/); b/B.h:1 (b/ -> c/); '
              'c/C.h:1 (c/ -> a/)']),
            ('tests may include anything', '1 ui/\n1 win/\n',
             {'ui/W.h': '', 'win/F.h': inc('ui/W.h'), 'ui/tests/WTest.cc': inc('win/F.h')}, 0, []),
            # A program beside its folder's shared files: under the folder's rank it closes a circle
            # with the window it starts, with a rank of its own above the window it does not.
            ('a program under its folder\'s rank', '1 app/\n1 frame/\n',
             {'app/Strings.h': '', 'app/main.cc': inc('frame/Frame.h'), 'frame/Frame.h': inc('app/Strings.h')},
             1, ['app/, frame/ include each other in a circle']),
            ('a program with a rank of its own', '1 app/\n2 frame/\n3 app/main.cc\n',
             {'app/Strings.h': '', 'app/main.cc': inc('frame/Frame.h'), 'frame/Frame.h': inc('app/Strings.h')},
             0, []),
        ]
        for what, layers, files, code, lines in cases:
            with self.subTest(what):
                rc, out = self.check(layers, files)
                self.assertEqual(rc, code, out)
                for line in lines:
                    self.assertIn(line, out)
                if code == 0:
                    self.assertEqual(out, '')


if __name__ == '__main__':
    unittest.main()
