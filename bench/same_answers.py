#!/usr/bin/env python3
"""Prints what zum-demo answers to the five kinds of query on a folder, so that two builds can be compared.

usage:  same_answers.py ZUM-DEMO COLLECTION FOLDER [--index]
With --index the collection is first built anew from FOLDER. For each kind (word, and, or, phrase, prefix) 300
queries are drawn from the folder's own words, from frequent to rare, with a fixed seed; the output holds the ten
best hits of each query in full and a digest of every hit, in order. Equal outputs are equal answers.
"""
import collections
import hashlib
import random
import re
import shutil
import subprocess
import sys
from pathlib import Path

QUERIES = 300


def draw_queries(folder):
    files = sorted(p for p in Path(folder).rglob("*") if p.is_file() and not p.is_symlink())
    words, pairs = collections.Counter(), collections.Counter()
    for path in files[::max(1, len(files) // 400)]:
        text = path.read_text(errors="replace").lower()
        words.update(re.findall(r"(?<= )[a-z]{4,12}(?= )", text))
        pairs.update(re.findall(r"(?<= )[a-z]{3,12} [a-z]{3,12}(?= )", text))
    chance = random.Random(1)

    def some(counter):
        ranked = [item for item, _ in counter.most_common(5000)]
        return [ranked[int(len(ranked) ** chance.random()) - 1] for _ in range(QUERIES)]

    return {
        "word": [f'"{w}"' for w in some(words)],
        "and": [f'"{a}" and "{b}"' for a, b in zip(some(words), some(words))],
        "or": [f'"{a}" or "{b}"' for a, b in zip(some(words), some(words))],
        "phrase": [f'"{p}"' for p in some(pairs)],
        "prefix": [f"{w[:4]}*" for w in some(words)],
    }


def search(demo, collection, queries, most):
    answer = subprocess.run([demo, "search", collection, "--max", str(most), "-"], check=True,
                            input="".join(q + "\n" for q in queries).encode(), stdout=subprocess.PIPE)
    return answer.stdout


def main(demo, collection, folder, *options):
    if "--index" in options:
        shutil.rmtree(collection, ignore_errors=True)
        subprocess.run([demo, "index", collection, folder], check=True, stdout=subprocess.DEVNULL)
    for kind, queries in draw_queries(folder).items():
        print(f"== {kind}")
        sys.stdout.write(search(demo, collection, queries, 10).decode(errors="replace"))
        print(f"all hits: {hashlib.sha256(search(demo, collection, queries, -1)).hexdigest()}")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
