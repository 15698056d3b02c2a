#!/usr/bin/env python3
"""The lock-rule stage (scripts/thread-safety) on the files beside this one:
each breaks one rule and must fail with the error its first line expects,
and SoundUses.cc, every accepted way to hold a lock or a thread, must pass.
If an annotation of the base library's locks went missing, the stage would
pass everything; these catch that."""
import glob
import os
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
STAGE = os.path.join(HERE, '..', '..', '..', '..', 'scripts', 'thread-safety')


def expected(path):
    with open(path) as f:
        first = f.readline()
    assert first.startswith('// expect: '), path
    return first[len('// expect: '):].strip()


class Analysis(unittest.TestCase):
    def test_each_broken_rule_fails_and_the_sound_uses_pass(self):
        fixtures = sorted(glob.glob(os.path.join(HERE, '*.cc')))
        self.assertGreater(len(fixtures), 1)
        for path in fixtures:
            with self.subTest(os.path.basename(path)):
                p = subprocess.run(['bash', STAGE, '--files', path], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
                want = expected(path)
                if want == 'nothing':
                    self.assertEqual(p.returncode, 0, p.stdout)
                else:
                    self.assertEqual(p.returncode, 1, p.stdout)
                    self.assertIn(want, p.stdout)
                    self.assertIn('-Werror,-Wthread-safety', p.stdout)


if __name__ == '__main__':
    unittest.main()
