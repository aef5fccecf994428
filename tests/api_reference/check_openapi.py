#!/usr/bin/env python3
"""Checks docs/openapi.json: structurally against the published OpenAPI 3.1 schema, and every
`default`, `example` and `enum` value against the schema it stands in (the published schema lets
any value through there). Prints each fault with its place; exits 1 when there is one.

The published schema is kept beside this script with its licence, as used offline: its own `$id`
and the dialect's default address (annotations nothing here fetches) are left out, and its
definition of the `x-` members is named `extensions`."""
import json
import sys
from pathlib import Path

from jsonschema import Draft202012Validator

HERE = Path(__file__).resolve().parent


def resolve(document, schema):
    while isinstance(schema, dict) and "$ref" in schema:
        node = document
        for part in schema["$ref"].lstrip("#/").split("/"):
            node = node[part]
        schema = node
    return schema


def own_values(document, node, place, faults):
    """Walks every schema object (a dict with a type, properties, items or a combinator) and checks
    the values it offers as examples against the schema itself."""
    if isinstance(node, list):
        for index, item in enumerate(node):
            own_values(document, item, f"{place}/{index}", faults)
        return
    if not isinstance(node, dict):
        return
    is_schema = any(key in node for key in ("type", "properties", "items", "oneOf", "anyOf", "allOf", "enum"))
    if is_schema:
        bare = {k: v for k, v in node.items() if k not in ("default", "example", "examples", "enum", "description")}
        validator = Draft202012Validator(resolve_refs(document, bare))
        offered = []
        if "default" in node:
            offered.append(("default", node["default"]))
        if "example" in node:
            offered.append(("example", node["example"]))
        for index, value in enumerate(node.get("examples", []) if isinstance(node.get("examples"), list) else []):
            offered.append((f"examples/{index}", value))
        for index, value in enumerate(node.get("enum", [])):
            offered.append((f"enum/{index}", value))
        for name, value in offered:
            for error in validator.iter_errors(value):
                faults.append(f"{place}/{name}: {json.dumps(value)}: {error.message}")
    for key, value in node.items():
        if key in ("default", "example", "examples", "enum"):
            continue
        own_values(document, value, f"{place}/{key}", faults)


def resolve_refs(document, schema):
    """The schema with every local $ref replaced by its target, so that it validates on its own."""
    if isinstance(schema, dict):
        if "$ref" in schema:
            return resolve_refs(document, resolve(document, schema))
        return {key: resolve_refs(document, value) for key, value in schema.items()}
    if isinstance(schema, list):
        return [resolve_refs(document, item) for item in schema]
    return schema


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else HERE.parent.parent / "docs" / "openapi.json"
    document = json.loads(path.read_text(encoding="utf-8"))
    published = json.loads((HERE / "openapi-3.1" / "schema.json").read_text(encoding="utf-8"))
    faults = []
    for error in Draft202012Validator(published).iter_errors(document):
        faults.append(f"{'/'.join(map(str, error.absolute_path))}: {error.message}")
    own_values(document, document.get("paths", {}), "paths", faults)
    own_values(document, document.get("components", {}), "components", faults)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults in {path}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
