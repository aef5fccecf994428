#!/usr/bin/env python3
"""Checks docs/openapi.json: structurally against the published OpenAPI 3.1 schema, every
`default`, `example` and `enum` value against the schema it stands in (the published schema lets
any value through there), and every example answer against its answer's schema closed to members
it does not name, with its formats (`date`, `date-time`, `uuid`, `decimal`) checked: an example
member the schema lacks is a field a generated client cannot read. Prints each fault with its
place; exits 1 when there is one.

The published schema is kept beside this script with its licence, as used offline: its own `$id`
and the dialect's default address (annotations nothing here fetches) are left out, and its
definition of the `x-` members is named `extensions`."""
import json
import re
import sys
from pathlib import Path

from jsonschema import Draft202012Validator, FormatChecker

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


def closed(schema):
    """The schema with every object that lists its properties closed to any other member. The
    published document stays open, so that a server may add a member before a client knows it."""
    if isinstance(schema, list):
        return [closed(item) for item in schema]
    if not isinstance(schema, dict):
        return schema
    out = {key: closed(value) for key, value in schema.items()}
    if "properties" in schema and "additionalProperties" not in schema:
        out["additionalProperties"] = False
    return out


# The formats the document uses, checked by pattern here (jsonschema's own checkers of some need
# packages that may be missing, and a missing checker lets every value through).
FORMAT_PATTERNS = {
    "date": r"[0-9]{4}-[0-9]{2}-[0-9]{2}",
    "date-time": r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})",
    "uuid": r"[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}",
    "decimal": r"-?[0-9]+(\.[0-9]+)?",
}
FORMATS = FormatChecker([])
for _name, _pattern in FORMAT_PATTERNS.items():
    FORMATS.checks(_name)(lambda value, pattern=re.compile(_pattern): not isinstance(value, str)
                          or pattern.fullmatch(value) is not None)


def closed_validator(document, schema):
    """A validator of `schema` (its local references resolved) closed as `closed` says, checking formats."""
    return Draft202012Validator(closed(resolve_refs(document, schema)), format_checker=FORMATS)


def example_answers(document, faults):
    """Every example of an answer against that answer's closed schema."""
    for path, item in document.get("paths", {}).items():
        for method, operation in item.items():
            for status, answer in operation.get("responses", {}).items():
                for media, content in resolve(document, answer).get("content", {}).items():
                    if "example" not in content or "schema" not in content:
                        continue
                    validator = closed_validator(document, content["schema"])
                    for error in validator.iter_errors(content["example"]):
                        where = "/".join(map(str, error.absolute_path)) or "(body)"
                        faults.append(f"{method.upper()} {path} {status} example {where}: {error.message[:300]}")


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else HERE.parent.parent / "docs" / "openapi.json"
    document = json.loads(path.read_text(encoding="utf-8"))
    published = json.loads((HERE / "openapi-3.1" / "schema.json").read_text(encoding="utf-8"))
    faults = []
    for error in Draft202012Validator(published).iter_errors(document):
        faults.append(f"{'/'.join(map(str, error.absolute_path))}: {error.message}")
    own_values(document, document.get("paths", {}), "paths", faults)
    own_values(document, document.get("components", {}), "components", faults)
    example_answers(document, faults)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults in {path}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
