#!/usr/bin/python3
# Folder maps: rewrites the unit list between the HTML comments "units: begin" and "units: end"
# of every README.md below the root, one line per unit taken from the first sentence of its
# opening comment. With --check nothing is written; the run fails naming the
# maps that are not current.
#
# A list covers the files of its folder and of the sub-folders without a README of their own
# (those under a heading each); a sub-folder with a README gets one line, its README's first
# sentence. tests/, fuzz/ and corpus folders are left out. Patterns after "begin" list instead
# the files they match below the root (as in fuzz/README.md).
# Usage: maps.py [--check]
import glob
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
BEGIN = re.compile(r'<!-- units: begin(?P<patterns>[^>]*)-->\n')
END = '<!-- units: end -->'
SKIP_DIRS = {'tests', 'corpus', 'testsupport', '__pycache__'}
UNIT_EXT = ('.h', '.cpp', '.py', '.sh', '.cmake')
WIDTH = 90


def skipped(name, units=True):
    # fuzz/ folders hold no units of their folder, but the top folder fuzz/ has a map
    return name in SKIP_DIRS or (units and name == 'fuzz') or name.startswith(('build', '.'))


def opening_comment(path):
    """The first sentence of the comment a file opens with."""
    lines = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            line = line.strip()
            if line.startswith('#!') and not lines:
                continue
            m = re.match(r'(//|#)\s?(.*)', line)
            if not m or (m.group(1) == '#' and path.endswith(('.h', '.cpp'))):
                break
            if not m.group(2) and lines:
                break
            lines.append(m.group(2))
    return first_sentence(' '.join(lines), '.;')


def first_sentence(text, stops):
    sentence = re.split(r'(?<=[' + stops + r'])\s', text.strip(), maxsplit=1)[0].rstrip(stops)
    if len(sentence) > WIDTH:
        sentence = sentence[:WIDTH].rsplit(' ', 1)[0].rstrip(',:;(') + ' …'
    return sentence.replace('<!--', '<!-')


def readme_summary(folder):
    """The first sentence of a README's text (after its heading)."""
    lines = []
    with open(os.path.join(folder, 'README.md'), encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or (not line.strip() and not lines):
                continue
            if not line.strip():
                break
            lines.append(line.strip())
    return first_sentence(' '.join(lines), '.;:')


def units_of(paths):
    """One (name, summary) per unit: a header and its source are one unit."""
    by_unit = {}
    for path in paths:
        stem, ext = os.path.splitext(os.path.basename(path))
        key = stem if ext in ('.h', '.cpp') else os.path.basename(path)
        by_unit.setdefault(key, []).append(path)
    cpp_stems = {k for k in by_unit if '.' not in k}
    result = []
    for key, files in sorted(by_unit.items(), key=lambda kv: kv[0].lower()):
        # a test or benchmark's own .cmake beside its source is part of that unit
        if key.endswith('.cmake') and key[:-6] in cpp_stems:
            continue
        files.sort(key=lambda p: not p.endswith('.h'))
        result.append((key, opening_comment(files[0])))
    return result


def unit_lines(units):
    return [f'- `{name}`: {summary}' if summary else f'- `{name}`' for name, summary in units]


def folder_block(folder):
    lines = []
    own = [os.path.join(folder, n) for n in sorted(os.listdir(folder))
           if n.endswith(UNIT_EXT) and os.path.isfile(os.path.join(folder, n))]
    lines += unit_lines(units_of(own))
    for name in sorted(os.listdir(folder), key=str.lower):
        sub = os.path.join(folder, name)
        if not os.path.isdir(sub) or skipped(name):
            continue
        if os.path.exists(os.path.join(sub, 'README.md')):
            lines.append(f'- `{name}/`: {readme_summary(sub)} (see {name}/README.md)')
            continue
        paths = []
        for dirpath, dirnames, filenames in os.walk(sub):
            dirnames[:] = sorted(d for d in dirnames if not skipped(d))
            paths += [os.path.join(dirpath, n) for n in filenames if n.endswith(UNIT_EXT)]
        if paths:
            lines += ['', f'{name}/', ''] + unit_lines(units_of(paths))
    return lines


def pattern_block(patterns):
    paths = []
    for pattern in patterns:
        paths += [p for p in glob.glob(os.path.join(ROOT, pattern))
                  if not any(skipped(part, False) for part in os.path.relpath(p, ROOT).split(os.sep))]
    lines = []
    for name, summary in units_of(sorted(set(paths))):
        where = {os.path.relpath(os.path.dirname(p), ROOT) for p in paths if os.path.basename(p).startswith(name)}
        lines.append(f'- `{name}` ({", ".join(sorted(where))}): {summary}')
    return lines


def render(readme):
    with open(readme, encoding='utf-8') as f:
        text = f.read()
    out = []
    pos = 0
    for m in BEGIN.finditer(text):
        end = text.find(END, m.end())
        if end < 0:
            raise SystemExit(f'maps: {readme}: "{END}" missing')
        patterns = m.group('patterns').split()
        lines = pattern_block(patterns) if patterns else folder_block(os.path.dirname(readme))
        out.append(text[pos:m.end()])
        out.append('\n'.join(lines) + '\n')
        pos = end
    out.append(text[pos:])
    return text, ''.join(out)


def readmes():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = sorted(d for d in dirnames if not skipped(d, dirpath != ROOT))
        if 'README.md' in filenames:
            yield os.path.join(dirpath, 'README.md')


def main():
    check = '--check' in sys.argv[1:]
    stale = []
    for readme in readmes():
        old, new = render(readme)
        if old != new:
            stale.append(os.path.relpath(readme, ROOT))
            if not check:
                with open(readme, 'w', encoding='utf-8') as f:
                    f.write(new)
    if check and stale:
        print('maps: not current: ' + ', '.join(stale))
        print('maps: update them with: python3 scripts/maps.py')
        return 1
    for name in stale:
        print('maps: updated ' + name)
    return 0


if __name__ == '__main__':
    sys.exit(main())
