#!/usr/bin/env python3
"""Runs the examples of README.md and of the docs as they are written there, so that the pages
cannot drift from the program: the Python of "Reading the outputs" (README.md) on the outputs of
the demo, and the shell commands of "Looking at a run" (README.md) and of "Continuing a run"
(docs/continuing-a-run.md).

The examples name paths from the top of the source tree (examples/demo, build/demo,
build/src/main/flumo). The runner lays out such a tree in a folder of its own: a copy of
examples/demo, the built program under build/src/main/flumo, and build/demo as `make demo`
leaves it (a copy of examples/demo in which flumo ran). Every indented code block of the section
is part of the example, in order; a failing block fails the test with its output. Fenced blocks
(```) show output and are not run.

"Looking at a run" makes no tree of its own: it runs in the work folder of "Reading the outputs"
(ctest runs that first), on its demo run. Its output must hold the water balance's residual line
with a residual of the run below RESIDUAL_MM, and every PNG file its commands name must be there.

usage: run_readme_examples.py <page> <flumo> <work folder> reading|continuing|looking
(the page: README.md, or a page of docs/; the source tree is the first folder above it that holds
examples/demo)
"""
import os
import re
import shutil
import subprocess
import sys

SECTIONS = {"reading": "Reading the outputs", "continuing": "Continuing a run", "looking": "Looking at a run"}
# The demo's balance closes to a few hundredths of a millimetre a year; a term left out would be
# millimetres.
RESIDUAL_MM = 0.5


def code_blocks(readme, heading):
    """The indented code blocks of the section `## heading`, each as one text."""
    text = open(readme, encoding="utf-8").read()
    start = text.index("\n## " + heading + "\n")
    end = text.find("\n## ", start + 1)
    lines = text[start:end if end >= 0 else len(text)].split("\n")
    blocks, current = [], []
    fenced = False  # a fenced block (```) shows output, not commands
    for line in lines + [""]:
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        if line.startswith("    "):
            current.append(line[4:])
        elif line.strip() == "" and current:
            current.append("")
        else:
            if current:
                blocks.append("\n".join(current).strip("\n") + "\n")
            current = []
    if current:
        blocks.append("\n".join(current).strip("\n") + "\n")
    return blocks


def source_tree(page):
    """The top of the source tree: the first folder above the page that holds examples/demo."""
    folder = os.path.dirname(os.path.abspath(page))
    while not os.path.isdir(os.path.join(folder, "examples", "demo")):
        parent = os.path.dirname(folder)
        if parent == folder:
            sys.exit("no folder above %s holds examples/demo" % page)
        folder = parent
    return folder


def lay_out_tree(source, flumo, root):
    """examples/demo, build/src/main/flumo and build/demo after `make demo`, under root."""
    if os.path.exists(root):
        shutil.rmtree(root)
    shutil.copytree(os.path.join(source, "examples", "demo"), os.path.join(root, "examples", "demo"))
    os.makedirs(os.path.join(root, "build", "src", "main"))
    os.symlink(os.path.abspath(flumo), os.path.join(root, "build", "src", "main", "flumo"))


def run_demo(root):
    """The demo as `make demo` runs it (see the Makefile)."""
    demo = os.path.join(root, "build", "demo")
    shutil.copytree(os.path.join(root, "examples", "demo"), demo)
    env = dict(os.environ, OMP_WAIT_POLICY="passive")
    done = subprocess.run(["../src/main/flumo", "control.ini", "-diagfile:demo_diag.xml"], cwd=demo, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit("the demo run failed with %d:\n%s" % (done.returncode, done.stdout[-3000:]))


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in SECTIONS:
        sys.exit(__doc__)
    readme, flumo, root, which = sys.argv[1:]
    source = source_tree(readme)
    blocks = code_blocks(readme, SECTIONS[which])
    if not blocks:
        sys.exit("no code block in section %r of %s" % (SECTIONS[which], readme))
    if which == "looking":
        if not os.path.isdir(os.path.join(root, "build", "demo", "output")):
            sys.exit("no demo run in %s: the examples of %r run first" % (root, SECTIONS["reading"]))
        # The tools are called as scripts/..., from the top of the source tree.
        scripts = os.path.join(root, "scripts")
        if os.path.lexists(scripts):
            os.remove(scripts)
        os.symlink(os.path.join(source, "scripts"), scripts)
        for picture in pictures_named("\n".join(blocks)):  # a picture of an earlier pass proves nothing
            if os.path.exists(os.path.join(root, picture)):
                os.remove(os.path.join(root, picture))
    else:
        lay_out_tree(source, flumo, root)
    env = dict(os.environ, OMP_WAIT_POLICY="passive")
    if which == "reading":
        run_demo(root)
        # The blocks are fragments of one script (later ones use what earlier ones defined).
        command = [sys.executable, "-c", "\n".join(blocks)]
    else:
        command = ["bash", "-euo", "pipefail", "-c", "\n".join(blocks)]
    done = subprocess.run(command, cwd=root, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(done.stdout[-20000:])
    if done.returncode != 0:
        sys.exit("the examples of %r failed with %d" % (SECTIONS[which], done.returncode))
    if which == "looking":
        check_looking(root, "\n".join(blocks), done.stdout)


def pictures_named(commands):
    return sorted(set(re.findall(r"[\w./-]+\.png", commands)))


def check_looking(root, commands, output):
    """The residual line of the water balance, small, and every PNG the commands name."""
    residual = re.search(r"^residual of the run, basin: (-?[0-9.]+) mm", output, re.M)
    if not residual:
        sys.exit("the water balance printed no line \"residual of the run, basin: ... mm\"")
    if abs(float(residual.group(1))) > RESIDUAL_MM:
        sys.exit("the demo's water balance leaves %s mm, more than %s mm" % (residual.group(1), RESIDUAL_MM))
    pictures = pictures_named(commands)
    if not pictures:
        sys.exit("the commands of %r name no PNG file" % SECTIONS["looking"])
    for picture in pictures:
        path = os.path.join(root, picture)
        if not os.path.isfile(path):
            sys.exit("%s was not written" % picture)
        with open(path, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                sys.exit("%s is not a PNG file" % picture)


if __name__ == "__main__":
    main()
