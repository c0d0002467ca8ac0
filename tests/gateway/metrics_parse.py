#!/usr/bin/python3
"""Reads a Prometheus text exposition with prometheus_client's parser and prints what it
understood as JSON: {"families": [{name, type, help}], "samples": [{name, labels, value}],
"contentType"}. The text comes from stdin, or with a URL argument from an HTTP GET of it (as a
scraper would fetch it; the answer's Content-Type is passed on).

The parser is lax (a sample outside its family becomes an untyped family of its own), so the
rules it lets pass are checked here: every family typed and documented and given once, counters
named _total, histogram buckets cumulative and ending in +Inf equal to _count. A broken rule
exits 1, a text the parser refuses exits 2, each with the reason on stderr.
"""
import json
import math
import sys
import urllib.request

from prometheus_client.parser import text_string_to_metric_families


def check(families):
    problems = []
    seen = set()
    for family in families:
        if family.name in seen:
            problems.append(f"{family.name}: family given twice (its samples are not together)")
        seen.add(family.name)
        if family.type not in ("counter", "gauge", "histogram"):
            problems.append(f"{family.name}: type {family.type} (no TYPE line before it?)")
        if not family.documentation:
            problems.append(f"{family.name}: no HELP")
        for sample in family.samples:
            if math.isnan(sample.value):
                problems.append(f"{sample.name}{sample.labels}: NaN")
            if family.type == "counter" and not sample.name.endswith("_total"):
                problems.append(f"{sample.name}: a counter not named _total")
        if family.type == "histogram":
            problems += check_histogram(family)
    return problems


def check_histogram(family):
    problems = []
    series = {}
    for sample in family.samples:
        labels = {k: v for k, v in sample.labels.items() if k != "le"}
        key = tuple(sorted(labels.items()))
        entry = series.setdefault(key, {"buckets": [], "sum": None, "count": None})
        suffix = sample.name[len(family.name):]
        if suffix == "_bucket":
            entry["buckets"].append((float(sample.labels["le"]), sample.value))
        elif suffix == "_sum":
            entry["sum"] = sample.value
        elif suffix == "_count":
            entry["count"] = sample.value
    for key, entry in series.items():
        where = f"{family.name}{dict(key)}"
        bounds = [le for le, _ in entry["buckets"]]
        counts = [value for _, value in entry["buckets"]]
        if not bounds or bounds[-1] != math.inf:
            problems.append(f"{where}: no +Inf bucket last")
        if bounds != sorted(bounds) or len(set(bounds)) != len(bounds):
            problems.append(f"{where}: bucket bounds not ascending")
        if counts != sorted(counts):
            problems.append(f"{where}: buckets not cumulative")
        if entry["sum"] is None or entry["count"] is None:
            problems.append(f"{where}: _sum or _count missing")
        elif counts and counts[-1] != entry["count"]:
            problems.append(f"{where}: +Inf bucket {counts[-1]} but _count {entry['count']}")
    return problems


def main():
    content_type = None
    if len(sys.argv) > 1:
        with urllib.request.urlopen(sys.argv[1], timeout=30) as response:
            content_type = response.headers.get("Content-Type")
            text = response.read().decode("utf-8")
    else:
        text = sys.stdin.read()
    try:
        families = list(text_string_to_metric_families(text))
    except Exception as error:  # the parser's own refusal, whatever its kind
        print(f"parser refused the text: {error!r}", file=sys.stderr)
        return 2
    problems = check(families)
    for problem in problems:
        print(problem, file=sys.stderr)
    json.dump({
        "families": [{"name": f.name, "type": f.type, "help": f.documentation} for f in families],
        "samples": [{"name": s.name, "labels": s.labels, "value": s.value}
                    for f in families for s in f.samples],
        "contentType": content_type,
    }, sys.stdout)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
