#!/usr/bin/env python3
"""scripts/check-locks on small trees made for each case, and on this
repository."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, '..', 'check-locks')
REPO = os.path.join(HERE, '..', '..')

BARE = textwrap.dedent('''\
    #include <mutex>
    class Queue {
        std::mutex m_Lock;
        int m_nCount = 0;
    };
    ''')
ANNOTATED = textwrap.dedent('''\
    #include "framecore/zarivuve/WMutex.h"
    // Was a std::mutex; the analysis now sees what it guards.
    class Queue {
        ZARIVUVE::WMutex m_Lock;
        int m_nCount QV_GUARDED_BY(m_Lock) = 0;
    };
    ''')


class CheckLocks(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ['rm', '-rf', root])
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        return root

    def check(self, root):
        p = subprocess.run([sys.executable, CHECK, root], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return p.returncode, p.stdout

    def test_a_bare_mutex_in_product_code_fails_and_an_annotated_one_passes(self):
        rc, out = self.check(self.tree({'core/Queue.h': BARE}))
        self.assertEqual(rc, 1, out)
        self.assertIn('core/Queue.h:3: a bare mutex', out)
        rc, out = self.check(self.tree({'core/Queue.h': ANNOTATED}))
        self.assertEqual((rc, out), (0, ''))

    def test_every_kind_of_bare_mutex_is_refused(self):
        for decl in ('std::recursive_mutex m;', 'static std::timed_mutex m;', 'std::shared_mutex m;',
                     'pthread_mutex_t m;', 'std::lock_guard<std::mutex> hold(Lock());'):
            rc, out = self.check(self.tree({'core/Thing.cc': decl + '\n'}))
            self.assertEqual(rc, 1, decl)
            self.assertIn('core/Thing.cc:1:', out)

    def test_tests_comments_and_the_wrappers_are_free(self):
        rc, out = self.check(self.tree({
            'core/tests/QueueTest.cc': BARE,
            'core/testing/FakeQueue.h': BARE,
            'tests/support/Helper.h': BARE,
            'core/Note.h': '// Once a std::mutex, now a WMutex.\nint x;\n',
            'framecore/zarivuve/WMutex.h': BARE,
            'framecore/zarivuve/WLock.h': 'pthread_mutex_t m_Mutex;\n',
        }))
        self.assertEqual((rc, out), (0, ''))

    def test_no_list_of_old_files_exempts_one(self):
        # Every file is converted; a list left behind covers nothing.
        rc, out = self.check(self.tree({'core/Old.h': BARE, 'scripts/bare-mutex-files.txt': 'core/Old.h\n'}))
        self.assertEqual(rc, 1)
        self.assertIn('core/Old.h:3: a bare mutex', out)

    def test_this_repository_keeps_the_rule(self):
        rc, out = self.check(REPO)
        self.assertEqual((rc, out), (0, ''))


if __name__ == '__main__':
    unittest.main()
