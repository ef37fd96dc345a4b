#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Fails where a source file of src/ includes a header whose source includes
# it back, directly or through others. A header's sources are the .cpp
# files of its name beside it or below it (the platform's headers: one in
# posix/, one in windows/), and those that SOURCES_OF names; a source that
# implements a header does not use it.
#   tests/include_circles.py [SRC-FOLDER]
import os
import re
import sys

SOURCES_OF = {
    'inspect/inspect.h': ['inspect/detect.cpp', 'inspect/winsfx.cpp'],
    'platform/process.h': ['platform/posix/memory.cpp', 'platform/windows/memory.cpp'],
    'platform/posix/stops.h': ['platform/posix/process.cpp'],
    'platform/windows/win.h': ['platform/windows/process.cpp'],
}

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'src')
files = []
for folder, _, names in os.walk(src):
    files += [os.path.relpath(os.path.join(folder, n), src) for n in names]
sources = sorted(f for f in files if f.endswith('.cpp'))
headers = set(f for f in files if f.endswith('.h'))

def sources_of(header):
    stem = os.path.splitext(os.path.basename(header))[0]
    folder = os.path.dirname(header)
    own = [s for s in sources if os.path.basename(s) == stem + '.cpp'
           and (os.path.dirname(s) + '/').startswith(folder + '/')]
    return own + SOURCES_OF.get(header, [])

def includes(path):
    with open(os.path.join(src, path), encoding='utf-8') as f:
        for name in re.findall(r'^#include "([^"]+)"', f.read(), re.M):
            target = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if target in headers:
                yield target

# source -> the sources of the headers it includes, and of theirs
uses = {s: set() for s in sources}
for s in sources:
    seen = set()
    todo = list(includes(s))
    while todo:
        h = todo.pop()
        if h in seen:
            continue
        seen.add(h)
        todo += includes(h)
        # The header a source implements is its own, not a use of the
        # other sources that implement it too.
        if s not in sources_of(h):
            uses[s].update(sources_of(h))

def path_between(start, goal):
    parent = {start: None}
    todo = [start]
    while todo:
        at = todo.pop(0)
        for nxt in sorted(uses[at]):
            if nxt not in parent:
                parent[nxt] = at
                todo.append(nxt)
    if goal not in parent:
        return None
    path = [goal]
    while parent[path[-1]] is not None:
        path.append(parent[path[-1]])
    return path[::-1]

circles = set()
for s in sources:
    for t in uses[s]:
        back = path_between(t, s)
        if back is not None:
            circles.add(' -> '.join([s] + back))
for c in sorted(circles):
    print('include circle: ' + c)
sys.exit(1 if circles else 0)
