#!/usr/bin/python3
"""check_corpus.py CORPUS_DIR: the sample corpus holds exactly the files its MANIFEST.tsv lists,
each of the size and SHA-256 listed, with a source and a licence named, and every licence text
that the README's table names is there. Exit 0 when it does; otherwise each difference is
printed and the exit status is 1."""
import hashlib
import os
import re
import sys

# Files of the corpus that are not samples.
OWN_FILES = {"MANIFEST.tsv", "README.md"}
LICENCE_FOLDER = "LICENSES"


def manifest_rows(corpus):
    rows = {}
    problems = []
    with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as manifest:
        for number, line in enumerate(manifest, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 7:
                problems.append(f"MANIFEST.tsv:{number}: {len(fields)} fields, not 7")
                continue
            path, source, _, version, licence, size, digest = fields
            if not source or not version or not licence:
                problems.append(f"MANIFEST.tsv:{number}: {path} names no source or licence")
            if path in rows:
                problems.append(f"MANIFEST.tsv:{number}: {path} is listed twice")
            rows[path] = (int(size), digest)
    return rows, problems


def corpus_files(corpus):
    found = set()
    for folder, _, names in os.walk(corpus):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), corpus).replace(os.sep, "/")
            if path not in OWN_FILES and not path.startswith(LICENCE_FOLDER + "/"):
                found.add(path)
    return found


def licence_problems(corpus):
    """Every LICENSES/ file the README names must be there, and every one there named."""
    readme = open(os.path.join(corpus, "README.md"), encoding="utf-8").read()
    named = set(re.findall(LICENCE_FOLDER + r"/([\w.+-]+)", readme))
    present = set(os.listdir(os.path.join(corpus, LICENCE_FOLDER)))
    return ([f"README.md names {LICENCE_FOLDER}/{n}, which is not there" for n in named - present]
            + [f"{LICENCE_FOLDER}/{n} is named nowhere in README.md" for n in present - named])


def main():
    corpus = sys.argv[1]
    rows, problems = manifest_rows(corpus)
    found = corpus_files(corpus)
    for path in sorted(found - rows.keys()):
        problems.append(f"{path}: not in MANIFEST.tsv")
    for path in sorted(rows.keys() - found):
        problems.append(f"{path}: listed in MANIFEST.tsv but not there")
    for path in sorted(found & rows.keys()):
        size, digest = rows[path]
        data = open(os.path.join(corpus, path), "rb").read()
        if len(data) != size or hashlib.sha256(data).hexdigest() != digest:
            problems.append(f"{path}: not the file MANIFEST.tsv lists (size or SHA-256)")
    problems += licence_problems(corpus)
    for problem in problems:
        print(problem)
    print(f"check_corpus: {len(found)} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
