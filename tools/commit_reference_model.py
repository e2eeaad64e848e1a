#!/usr/bin/env python3
"""A stand-in for the reference-model project's commit script, for development.

Put it into the project folder (MORVEX_REFERENCE_MODEL_PROJECT_DIR) next to exchange/output/.
It checks its arguments and the model file and prints one line; it stores nothing.

    commit_reference_model.py --model FILE --category TEXT
"""
import argparse
import json
import sys


def main() -> int:
    parser = argparse.ArgumentParser(description="Commit a reference model (development stand-in).")
    parser.add_argument("--model", required=True, help="JSON file of the model exported from Bazis")
    parser.add_argument("--category", required=True, help="category of the model")
    args = parser.parse_args()

    if not args.category.strip():
        print("error: the category is empty", file=sys.stderr)
        return 1
    try:
        with open(args.model, encoding="utf-8") as f:
            model = json.load(f)
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as e:
        print(f"error: cannot read the model {args.model}: {e}", file=sys.stderr)
        return 1
    if not isinstance(model, dict):
        print("error: the model is not a JSON object", file=sys.stderr)
        return 1

    objects = model.get("objects")
    count = len(objects) if isinstance(objects, list) else 0
    print(f"Reference model accepted: category '{args.category}', {count} objects")
    return 0


if __name__ == "__main__":
    sys.exit(main())
