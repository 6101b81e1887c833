#!/usr/bin/env python3
"""Runs the examples of README.md as they are written there, so that the page cannot drift from
the program: the Python of "Reading the outputs" on the outputs of the demo, and the shell
commands of "Continuing a run".

The examples name paths from the top of the source tree (examples/demo, build/demo,
build/src/main/flumo). The runner lays out such a tree in a folder of its own: a copy of
examples/demo, the built program under build/src/main/flumo, and build/demo as `make demo`
leaves it (a copy of examples/demo in which flumo ran). Every indented code block of the section
is part of the example, in order; a failing block fails the test with its output.

usage: run_readme_examples.py <README.md> <flumo> <work folder> reading|continuing
"""
import os
import shutil
import subprocess
import sys

SECTIONS = {"reading": "Reading the outputs", "continuing": "Continuing a run"}


def code_blocks(readme, heading):
    """The indented code blocks of the section `## heading`, each as one text."""
    text = open(readme, encoding="utf-8").read()
    start = text.index("\n## " + heading + "\n")
    end = text.find("\n## ", start + 1)
    lines = text[start:end if end >= 0 else len(text)].split("\n")
    blocks, current = [], []
    for line in lines + [""]:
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
    source = os.path.dirname(os.path.abspath(readme))
    blocks = code_blocks(readme, SECTIONS[which])
    if not blocks:
        sys.exit("no code block in section %r of %s" % (SECTIONS[which], readme))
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


if __name__ == "__main__":
    main()
