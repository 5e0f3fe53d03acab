#!/usr/bin/env python3
"""Fails when a benchmark program's JSON results hold no run or a run that reported an error.

    check_benchmark_results.py RESULTS.json
"""
import json
import sys


def main():
    with open(sys.argv[1], encoding="utf-8") as results_file:
        runs = json.load(results_file).get("benchmarks", [])
    if not runs:
        print(f"{sys.argv[1]}: no benchmark ran")
        return 1
    errors = [f"{run['name']}: {run.get('error_message', '')}" for run in runs if run.get("error_occurred")]
    for error in errors:
        print(f"error: {error}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
