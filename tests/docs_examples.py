#!/usr/bin/env python3
"""Runs the examples of the documentation, so that they cannot rot.

    docs_examples.py --path DIR [--path DIR]... PAGE...

Every ```sh block of the pages runs, in the order given, in one bash session
(set -e, pipefail) with the directories on the search path, a fast platform
clock and a private temporary directory (TMPDIR), so the examples' own
`mktemp -d` roots lie inside it. A ```text block right after a ```sh block is
that block's output as the page shows it: each of its lines must be a line of
what the block printed (trailing blanks aside); a line ending in " ..." must
begin one, and a line "..." stands for lines left out. Whatever the examples
started is ended afterwards, also when one fails: the session's process group,
and every queue manager under the temporary directory.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

MARK = "@@docs-example-block"


def blocks_of(page):
    """The ```sh and ```text blocks of a page: (kind, line, text)."""
    found = []
    kind = None
    with open(page, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fence = re.match(r"^```(\w*)\s*$", line)
            if kind is None and fence:
                kind, start, body = fence.group(1), number, []
            elif kind is not None and line.rstrip() == "```":
                if kind in ("sh", "text"):
                    found.append((kind, start, "".join(body)))
                kind = None
            elif kind is not None:
                body.append(line)
    return found


def shown_lines_missing(shown, printed):
    printed = [line.rstrip() for line in printed.splitlines()]
    missing = []
    for line in shown.splitlines():
        line = line.rstrip()
        if line in ("", "..."):
            continue
        if line.endswith(" ..."):
            head = line[:-4].rstrip()
            if not any(p.startswith(head) for p in printed):
                missing.append(line)
        elif line not in printed:
            missing.append(line)
    return missing


def end_queue_managers(work, path):
    """endvxm -i for every queue manager made under the temporary directory."""
    for top, dirs, _ in os.walk(work):
        if os.path.basename(top) == "qmgrs" and top.endswith(os.path.join("var", "vxm", "qmgrs")):
            root = top[: -len("/var/vxm/qmgrs")]
            for name in dirs:
                qm = name.replace("!", ".").replace("&", "/")
                env = dict(os.environ, AGF_HOST_ROOT=root, PATH=path)
                subprocess.run(["endvxm", "-i", qm], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=60)
            dirs.clear()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--path", action="append", default=[])
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()

    script = ["set -e -o pipefail"]
    checks = []  # (page, line of the sh block, index, expected text or None)
    for page in args.pages:
        previous_sh = None
        for kind, line, text in blocks_of(page):
            if kind == "sh":
                index = len(checks)
                checks.append([page, line, None])
                script.append(f"echo {MARK} {index}")
                script.append(text)
                previous_sh = index
            elif previous_sh is not None:
                checks[previous_sh][2] = text
                previous_sh = None
    script.append(f"echo {MARK} end")
    if not checks:
        print("no examples found")
        return 1

    work = tempfile.mkdtemp(prefix="docs-examples.")
    path = os.pathsep.join([os.path.abspath(p) for p in args.path] + [os.environ.get("PATH", "")])
    env = {k: v for k, v in os.environ.items() if not k.startswith(("AGF_", "QNAGF_"))}
    env.update(PATH=path, TMPDIR=work, AGF_TIME_SCALE="0.01")
    failures = []
    session = None
    try:
        session = subprocess.Popen(["bash", "-c", "\n".join(script)], cwd=work, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, start_new_session=True)
        try:
            output, _ = session.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(session.pid, signal.SIGKILL)
            output, _ = session.communicate()
            failures.append("the examples did not end within 120 seconds")
        parts = re.split(rf"^{MARK} (\S+)\n", output, flags=re.M)
        printed = dict(zip(parts[1::2], parts[2::2]))
        for index, (page, line, shown) in enumerate(checks):
            if str(index) not in printed:
                failures.append(f"{page}:{line}: the example did not run")
                continue
            if "end" not in printed and str(index + 1) not in printed:
                failures.append(f"{page}:{line}: the example failed (exit status "
                                f"{session.returncode}); it printed:\n{printed[str(index)]}")
                break
            if shown is not None:
                for missing in shown_lines_missing(shown, printed[str(index)]):
                    failures.append(f"{page}:{line}: the page shows \"{missing}\", which the "
                                    f"example did not print; it printed:\n{printed[str(index)]}")
    finally:
        if session is not None:
            try:
                os.killpg(session.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        end_queue_managers(work, path)
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(failure)
    print(f"{len(checks)} examples, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
