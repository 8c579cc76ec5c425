#!/usr/bin/python3
# Layering check: fails when a library includes a header of, or links, a library that stands
# above it. Reads the #include "..." lines of every library source (tests/, fuzz/ and bench/ are
# left out) and the target names in the CMake files of each library folder.
#
# Rule table: a library may reach the libraries of its row, nothing else.
#   platform/*   other platform/* libraries
#   foundation   platform/*; no Qt Widgets
#   controls     platform/*, foundation
#   core         platform/*, foundation, controls
#   models/*     platform/*, foundation
#   shell        platform/*, foundation, controls, core
#   an add-in    platform/*, foundation, controls, core, and the add-ins it builds on:
#                  kelFrmLite on kelLite; kelProf on kelLite; kelFrmProf on kelProf, kelFrmLite
#                  and kelLite, and only kelFrmProf on the shell; kelFrmXML on kelXML.
#                An add-in not named here builds on no other add-in.
#   app          everything
# Usage: check-layers.py  (exit 0 when clean; 1 naming each violation)
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
BASE = ['platform/*', 'foundation', 'controls', 'core']
ADDIN_BUILDS_ON = {
    'kelFrmLite': ['kelLite'],
    'kelProf': ['kelLite'],
    'kelFrmProf': ['kelProf', 'kelFrmLite', 'kelLite', 'shell'],
    'kelFrmXML': ['kelXML'],
    'kelXML': [],
}
RULES = {
    'platform/*': ['platform/*'],
    'foundation': ['platform/*'],
    'controls': ['platform/*', 'foundation'],
    'core': BASE[:3],
    'models/*': ['platform/*', 'foundation'],
    'shell': BASE,
    'app': ['*'],
}
NO_WIDGETS = {'foundation'}
SKIP_DIRS = {'tests', 'fuzz', 'bench', 'testsupport', '.git'}
QT_WIDGETS_DIR = '/usr/include/x86_64-linux-gnu/qt6/QtWidgets'


def library_of(rel):
    """The library a path below the root belongs to, or None."""
    parts = rel.split('/')
    if parts[0] in ('platform', 'models') and len(parts) > 2:
        return parts[0] + '/' + parts[1]
    if parts[0] == 'addins' and len(parts) > 3:
        return parts[2]
    if parts[0] in ('foundation', 'controls', 'core', 'shell', 'app') and len(parts) > 1:
        return parts[0]
    return None


def layer_of(lib):
    if lib.startswith('platform/'):
        return 'platform/*'
    if lib.startswith('models/'):
        return 'models/*'
    return lib


def allowed(lib):
    layer = layer_of(lib)
    if layer in RULES:
        return RULES[layer]
    return BASE + ADDIN_BUILDS_ON.get(lib, [])


def reaches(lib, other):
    rules = allowed(lib)
    return other == lib or '*' in rules or layer_of(other) in rules


def library_files():
    """Every file of a library folder: {library: [relative paths]}."""
    files = {}
    for top in ('platform', 'foundation', 'controls', 'core', 'shell', 'addins', 'models', 'app'):
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS and not d.startswith('build'))
            for name in sorted(filenames):
                rel = os.path.relpath(os.path.join(dirpath, name), ROOT)
                lib = library_of(rel)
                if lib:
                    files.setdefault(lib, []).append(rel)
    return files


def widget_headers():
    try:
        return {n for n in os.listdir(QT_WIDGETS_DIR) if n.startswith('Q') and '.' not in n}
    except OSError:
        return {'QWidget', 'QApplication', 'QDialog', 'QMainWindow', 'QMessageBox', 'QLabel'}


def strip_cmake(text):
    # Comments go, and so do the test programs' links (tests may reach further than the library).
    text = re.sub(r'#[^\n]*', '', text)
    return re.sub(r'kel_add_tests\s*\([^)]*\)', '', text)


def main():
    files = library_files()
    headers = {}
    targets = {}
    for lib, paths in files.items():
        for rel in paths:
            name = os.path.basename(rel)
            if name.endswith('.h'):
                headers.setdefault(name, set()).add(lib)
            if name == 'CMakeLists.txt' or name.endswith('.cmake'):
                with open(os.path.join(ROOT, rel), encoding='utf-8') as f:
                    for m in re.finditer(r'kel_add_(?:glob_)?(?:library|plugin)\s*\(\s*(\w+)', strip_cmake(f.read())):
                        targets[m.group(1)] = lib
    widgets = widget_headers()
    faults = []
    for lib, paths in sorted(files.items()):
        for rel in paths:
            with open(os.path.join(ROOT, rel), encoding='utf-8', errors='replace') as f:
                text = f.read()
            if rel.endswith(('.h', '.cpp')):
                for no, line in enumerate(text.splitlines(), 1):
                    m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
                    if not m:
                        continue
                    name = m.group(2)
                    if m.group(1) == '<':
                        base = name.split('/')[-1]
                        if lib in NO_WIDGETS and (name.startswith('QtWidgets') or base in widgets):
                            faults.append(f'{rel}:{no}: {lib} includes Qt Widgets <{name}>')
                        continue
                    for owner in sorted(headers.get(os.path.basename(name), ())):
                        if not reaches(lib, owner) and lib not in headers[os.path.basename(name)]:
                            faults.append(f'{rel}:{no}: {lib} includes "{name}" of {owner}')
            elif os.path.basename(rel) == 'CMakeLists.txt' or rel.endswith('.cmake'):
                body = strip_cmake(text)
                for token in sorted(set(re.findall(r'[\w:]+', body))):
                    owner = targets.get(token)
                    if owner and not reaches(lib, owner):
                        faults.append(f'{rel}: {lib} links {token} of {owner}')
                    if lib in NO_WIDGETS and token in ('Qt6::Widgets', 'Kel::QScintilla'):
                        faults.append(f'{rel}: {lib} links Qt Widgets ({token})')
    for fault in faults:
        print('check-layers: ' + fault)
    if faults:
        print(f'check-layers: {len(faults)} reach(es) against the rule table in scripts/check-layers.py')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
