#!/usr/bin/python3
# Writer check: every file the program writes goes through the checked writer of platform/rtl
# (rtlsavefile.h), which reports a failed write, flush or sync naming the file and keeps the
# earlier file whole. Fails on product code (tests/, fuzz/, bench/ and testsupport/ are left out)
# that writes a file past it: QSaveFile (its commit reports success when a small buffered write
# failed), a file opened for writing (QIODevice::WriteOnly/Append/ReadWrite, fopen with "w", "a"
# or "+", std::ofstream, O_WRONLY/O_RDWR/O_CREAT flags for open(2)), QFile::copy, a printer or library
# given a file name to write (setOutputFileName, zip_open, workbook_new).
# A direct write that is right where it stands is listed in ALLOWED with its reason; an entry
# that no longer matches anything fails the check too, so that the list stays true.
# Usage: check-writers.py  (exit 0 when clean; 1 naming each hit)
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
PRODUCT = ['platform', 'foundation', 'controls', 'core', 'shell', 'models', 'addins', 'app']
SKIP_DIRS = {'tests', 'fuzz', 'bench', 'testsupport', '.git'}
# The checked writer itself.
WRITER = {'platform/rtl/rtlsavefile.cpp'}

PATTERNS = [
    ('QSaveFile', re.compile(r'\bQSaveFile\b')),
    ('opened for writing', re.compile(r'\b(?:QIODevice|QIODeviceBase|QFile|QFileDevice)::'
                                      r'(?:WriteOnly|Append|ReadWrite)\b')),
    ('fopen for writing', re.compile(r'\bfopen(?:64)?\s*\([^;]*"[^"]*[wa+][^"]*"')),
    ('ofstream', re.compile(r'\b(?:std::)?o?fstream\b')),
    ('open(2) for writing', re.compile(r'\bO_(?:WRONLY|RDWR|CREAT|APPEND|TRUNC)\b')),
    ('QFile::copy', re.compile(r'\bQFile::copy\b')),
    ('printed to a file by name', re.compile(r'\bsetOutputFileName\b')),
    ('libzip writes a path', re.compile(r'\bzip_open\s*\((?![^;]*ZIP_RDONLY)')),
    ('libxlsxwriter writes a path', re.compile(r'\bworkbook_new(?:_opt)?\s*\(')),
]

# (file, text of the line, reason)
ALLOWED = [
    ('platform/rtl/rtlstream.cpp', 'QIODevice::ReadWrite | QIODevice::Truncate',
     "the script's TFileStream: the script seeks, reads and writes the file itself, as Delphi's "
     "does; unbuffered, so that a failed write fails its Write"),
    ('platform/rtl/rtlstream.cpp', 'QIODevice::ReadWrite | QIODevice::ExistingOnly',
     "the script's TFileStream opened to change a file in place (fmOpenReadWrite)"),
    ('foundation/dbffile.cpp', 'O_RDWR',
     'an existing dBase table and its memo file, written record by record in place by their engine '
     '(new ones are made whole through the checked writer first)'),
    ('core/model/keludbcommon.cpp', 'QIODevice::NewOnly',
     'an empty new file for SQLite, which then writes its database itself'),
    ('platform/rtl/rtlfilelock.cpp', 'O_RDONLY | O_CREAT | O_CLOEXEC',
     'the empty mark file that running copies hold a read lock on; nothing is written to it'),
    ('shell/kelfmain.cpp', 'QIODevice::NewOnly',
     "makes the user's missing ~/.odbc.ini empty (nothing written) for the editor to open"),
    ('addins/prof/kelProf/kelc_zipmstr.cpp', 'aOut.TempPath()',
     "libzip writes the archive into the checked writer's file, which then replaces the archive"),
    ('platform/report/bqexport.cpp', 'workbook_new_opt(path.constData()',
     "libxlsxwriter writes into the checked writer's file, which then replaces the workbook"),
    ('platform/report/bqlazyxlsx.cpp', 'KEL_LAZY_FORWARDER lxw_workbook *workbook_new_opt',
     'the forwarder to the lazily loaded libxlsxwriter, not a write'),
    ('platform/office/officelazyzip.cpp', 'KEL_LAZY_FORWARDER zip_t *zip_open',
     'the forwarder to the lazily loaded libzip, not a write'),
]


def product_files():
    for top in PRODUCT:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
            for name in sorted(filenames):
                if name.endswith(('.cpp', '.h', '.c', '.hpp')):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, ROOT), path


def code_of(line):
    """The line without a // comment (a // inside a string is rare enough here to ignore)."""
    at = line.find('//')
    return line if at < 0 else line[:at]


def main():
    hits = []
    used = set()
    for rel, path in product_files():
        if rel in WRITER:
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            lines = f.read().split('\n')
        for number, line in enumerate(lines, 1):
            code = code_of(line)
            for what, pattern in PATTERNS:
                if not pattern.search(code):
                    continue
                allowed = [i for i, (file, text, _) in enumerate(ALLOWED) if file == rel and text in code]
                if allowed:
                    used.update(allowed)
                else:
                    hits.append('%s:%d: %s past the checked writer: %s' % (rel, number, what, line.strip()))
    for i, (file, text, reason) in enumerate(ALLOWED):
        if i not in used:
            hits.append('%s: allowed writer no longer found (%s): %s' % (file, text, reason))
    for hit in hits:
        print(hit)
    if hits:
        print('check-writers: write through platform/rtl/rtlsavefile.h (SaveFileBytes, SaveFileStream, '
              'AppendFileBytes) or list the writer in scripts/check-writers.py with its reason')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
