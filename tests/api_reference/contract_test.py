#!/usr/bin/env python3
"""Checks that the server answers what docs/openapi.json says it answers.

Starts the real binary on a free loopback port in a temporary folder, sets it up as the README's
first session does (first user, login, company `acme`, periods, chart, one account, one booking)
and seeds the demo data. Then calls every GET operation, and every write operation with the
request of tests/api/route_table.txt (records the table names by `@id` do not exist here, so
those calls check the documented refusal; a route without a request in the table is sent an
empty JSON object, which checks the documented refusal of an incomplete body). Each answer's
status must be listed for the operation, its content type must be one the answer lists, and a
JSON body must fit the listed schema. Operations that would reach an outside peer (mail, OCR,
bank APIs, single sign-on, exchange rates) or end the session or the server are skipped and
listed with the reason.

Usage: contract_test.py BINARY OPENAPI_JSON ROUTE_TABLE
Prints each mismatch naming the operation and the place in the body; exits 1 when there is one.
"""
import datetime
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

from jsonschema import Draft202012Validator

from check_openapi import resolve

COMPANY = "acme"
YEAR = datetime.date.today().year
MISSING_TEXT_ID = "zz-missing"
MISSING_NUMBER_ID = "999999"

# Operations not called, by method and path prefix, with the reason.
SKIPPED = [
    ("POST", "/api/v1/auth/logout", "ends the session the test runs on"),
    ("POST", "/api/v1/settings/restart", "restarts the server under test"),
    ("POST", "/api/v1/settings/backup/restore", "replaces the database under test"),
    ("POST", "/api/v1/companies/purge", "removes the company the test acts in"),
    ("POST", "/api/v1/budgets/send-alerts", "mails through an outside server"),
    ("POST", "/api/v1/email/", "mails through an outside server"),
    ("POST", "/api/v1/exports/accountant/email", "mails through an outside server"),
    ("POST", "/api/v1/settings/send-test-email", "mails through an outside server"),
    ("POST", "/api/v1/auth/forgot-password", "mails through an outside server"),
    ("POST", "/api/v1/mailbox/poll-now", "reads an outside mailbox"),
    ("POST", "/api/v1/mailbox/test-connection", "reads an outside mailbox"),
    ("POST", "/api/v1/currency/fetch", "fetches rates from an outside service"),
    ("POST", "/api/v1/currency/currencies/sync", "fetches currencies from an outside service"),
    ("GET", "/api/v1/ocr/status", "asks the OCR service"),
    ("POST", "/api/v1/ocr/extract", "asks the OCR service"),
    ("POST", "/api/v1/integrations/test", "calls the provider's API"),
    ("POST", "/api/v1/integrations/sync", "calls the provider's API"),
    ("POST", "/api/v1/integrations/psd2/", "calls the bank's API"),
    ("GET", "/api/v1/integrations/psd2/", "calls the bank's API"),
    ("GET", "/api/v1/oauth/login", "sends the browser to the identity provider"),
    ("GET", "/api/v1/oauth/callback", "asks the identity provider for a token"),
]

# Values for required query fields by name, before any by type.
QUERY_VALUES = {
    "company_id": COMPANY,
    "year": str(YEAR),
    "fiscal_year": str(YEAR),
    "from": f"{YEAR}-01-01",
    "to": f"{YEAR}-12-31",
    "date_from": f"{YEAR}-01-01",
    "date_to": f"{YEAR}-12-31",
    "start_date": f"{YEAR}-01-01",
    "end_date": f"{YEAR}-12-31",
    "period": "1",
    "period_number": "1",
    "account_id": "1100",
}

# Reads of one record, each given the first record of a list the demo data fills, so that their
# success answers are checked too: operation path -> (field, list path, member of the list's
# first item).
RECORD_READS = {
    "/api/v1/ledger/get": ("id", "/api/v1/ledger", "id"),
    "/api/v1/ledger/balance": ("id", "/api/v1/ledger", "id"),
    "/api/v1/ledger/entries": ("account_id", "/api/v1/ledger", "id"),
    "/api/v1/relations/get": ("id", "/api/v1/relations", "id"),
    "/api/v1/transactions/get": ("id", "/api/v1/transactions", "id"),
    "/api/v1/transactions/pdf": ("id", "/api/v1/transactions", "id"),
    "/api/v1/templates/get": ("id", "/api/v1/templates", "id"),
}

README_SETUP = [
    ("POST", "/api/v1/companies", {"id": COMPANY, "name": "Acme BV"}),
    ("POST", f"/api/v1/periods?company_id={COMPANY}&year=2025", None),
    ("POST", f"/api/v1/periods?company_id={COMPANY}&year={YEAR}", None),
    ("POST", "/api/v1/coa-templates/apply", {"company_id": COMPANY, "template_id": "algemeen"}),
    ("POST", "/api/v1/ledger",
     {"company_id": COMPANY, "id": "45400", "description": "Software", "account_type": "ProfitLoss"}),
    ("POST", "/api/v1/journals/book",
     {"company_id": COMPANY, "id": 0, "journal_id": "MEMO", "description": "Capital", "fiscal_year": 2025,
      "period_number": 1, "date": "2025-01-02",
      "lines": [{"line_nr": 1, "account_id": "11000", "effective_date": "2025-01-02", "description": "Deposit",
                 "amount": "5000.00", "debit_credit": "Debit"},
                {"line_nr": 2, "account_id": "20000", "effective_date": "2025-01-02", "description": "Deposit",
                 "amount": "5000.00", "debit_credit": "Credit"}]}),
    ("POST", "/api/v1/demo/seed", {"company_id": COMPANY}),
]


class Server:
    def __init__(self, binary, folder):
        self.session = None
        # The free port is looked up before the server binds it: another process may take it in
        # between, so a start that finds its port taken is tried again on another.
        for _ in range(3):
            if self.start(binary, folder):
                return
        raise SystemExit("the server found its port taken three times")

    def start(self, binary, folder):
        self.port = free_port()
        self.log = open(os.path.join(folder, "server.log"), "wb")
        env = {"PATH": "/usr/bin:/bin", "PORT": str(self.port)}
        self.process = subprocess.Popen([binary], cwd=folder, env=env, stdout=self.log, stderr=self.log)
        for _ in range(300):
            if self.process.poll() is not None:
                self.log.close()
                with open(self.log.name, encoding="utf-8", errors="replace") as log:
                    text = log.read()
                if "Address already in use" in text:
                    return False
                raise SystemExit(f"the server stopped at start:\n{text[-2000:]}")
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.1)
        raise SystemExit("the server did not listen")

    def call(self, method, target, body=None, content_type="application/json"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        headers = {}
        if self.session:
            headers["X-Session-Id"] = self.session
        data = None
        if body is not None:
            data = body if isinstance(body, (bytes, str)) else json.dumps(body)
            headers["Content-Type"] = content_type
        connection.request(method, target, body=data, headers=headers)
        response = connection.getresponse()
        answer = (response.status, response.getheader("content-type") or "", response.read())
        connection.close()
        return answer

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Contract:
    def __init__(self, document):
        self.document = document
        self.operations = {}
        for path, item in document["paths"].items():
            for method, operation in item.items():
                self.operations[(method.upper(), path)] = operation
        self.faults = []
        self.checked = set()
        self.answers = []

    def check(self, method, path, answer):
        """Records every way `answer` departs from the operation's description."""
        status, content_type, body = answer
        name = f"{method} {path}"
        self.checked.add((method, path))
        self.answers.append((name, status, body[:160]))
        responses = self.operations[(method, path)]["responses"]
        listed = responses.get(str(status)) or responses.get("default")
        if listed is None:
            return self.fault(name, f"status {status} is not listed (body: {body[:200]!r})")
        content = resolve(self.document, listed).get("content", {})
        if not body:
            if content and status not in (401, 403):
                self.fault(name, f"{status}: empty body where the answer has content")
            return
        media = content_type.split(";")[0].strip().lower()
        if not content:
            return self.fault(name, f"{status}: a {media} body where the answer lists none: {body[:200]!r}")
        if media not in content:
            return self.fault(name, f"{status}: content type {media} where the answer lists {sorted(content)}")
        if media != "application/json":
            return
        schema = content[media].get("schema", {})
        validator = Draft202012Validator(dict(schema, components=self.document["components"]))
        for error in sorted(validator.iter_errors(json.loads(body)), key=lambda e: list(e.absolute_path))[:5]:
            where = "/".join(str(part) for part in error.absolute_path) or "(body)"
            self.fault(name, f"{status}: {where}: {error.message[:300]}")

    def check_request(self, method, path, request):
        """A request that the server takes must fit the operation's request body."""
        content = self.operations[(method, path)].get("requestBody", {}).get("content", {})
        if "application/json" not in content:
            return self.fault(f"{method} {path}", "takes a JSON body the document does not describe")
        schema = content["application/json"].get("schema", {})
        validator = Draft202012Validator(dict(schema, components=self.document["components"]))
        for error in validator.iter_errors(request):
            where = "/".join(str(part) for part in error.absolute_path) or "(body)"
            self.fault(f"{method} {path}", f"request {where}: {error.message[:300]}")

    def fault(self, name, what):
        self.faults.append(f"{name}: {what}")


def skip_reason(method, path):
    for skipped_method, prefix, reason in SKIPPED:
        if method == skipped_method and path.startswith(prefix):
            return reason
    return None


def parameter_value(parameter):
    schema = parameter.get("schema", {})
    if parameter["name"] in QUERY_VALUES:
        return QUERY_VALUES[parameter["name"]]
    if "default" in schema:
        default = schema["default"]
        return json.dumps(default) if isinstance(default, bool) else str(default)
    if "enum" in schema:
        return str(schema["enum"][0])
    kind = schema.get("type")
    kind = kind[0] if isinstance(kind, list) else kind
    if kind in ("integer", "number"):
        return MISSING_NUMBER_ID if parameter["in"] == "path" else "1"
    if kind == "boolean":
        return "false"
    if schema.get("format") == "date":
        return f"{YEAR}-01-01"
    return MISSING_TEXT_ID


def get_target(path, operation, known):
    """The path with its captures filled and the query with every required field and the company;
    `known` gives the values of a record that exists."""
    query = []
    for parameter in operation.get("parameters", []):
        value = known.get(parameter["name"]) or parameter_value(parameter)
        if parameter["name"] in known:
            query.append(f"{parameter['name']}={value}")
            continue
        if parameter["in"] == "path":
            path = path.replace("{" + parameter["name"] + "}", value)
        elif parameter.get("required") or parameter["name"] in ("company_id", "year", "fiscal_year"):
            query.append(f"{parameter['name']}={value}")
    return path + ("?" + "&".join(query) if query else "")


def existing_record(server, path):
    """{field: value} naming a record the operation at `path` can read, or {}."""
    if path not in RECORD_READS:
        return {}
    field, list_path, member = RECORD_READS[path]
    status, _, body = server.call("GET", f"{list_path}?company_id={COMPANY}")
    items = json.loads(body)["items"] if status == 200 else []
    return {field: str(items[0][member])} if items else {}


def read_route_table(file):
    """(method, path, kind, query, body) of each line; `@id` and `@user` still in place."""
    rows = []
    for line in open(file, encoding="utf-8"):
        if not line.strip() or line.startswith("#"):
            continue
        method, path, kind, rest = (line.rstrip("\n").split(None, 3) + ["", ""])[:4]
        query = body = ""
        if kind != "none" and not kind.startswith("list:"):
            rest = rest.strip()
            if rest.startswith("?"):
                query, _, rest = rest[1:].partition(" ")
            body = rest.strip()
        rows.append((method, path, kind, query, body))
    return rows


def example_request(path, operation, query, body):
    """The table's request in the test's company, its record ids pointing at no record."""
    def fill(text):
        text = text.replace('"default"', f'"{COMPANY}"').replace("company_id=default", f"company_id={COMPANY}")
        text = text.replace('"@user"', '"member"').replace('"@id"', f'"{MISSING_TEXT_ID}"')
        return re.sub(r"@id", MISSING_NUMBER_ID, text)

    query = fill(query)
    if "company_id=" not in query:
        query = (query + "&" if query else "") + f"company_id={COMPANY}"
    for parameter in operation.get("parameters", []):
        if parameter["in"] == "path":
            path = path.replace("{" + parameter["name"] + "}", parameter_value(parameter))
    return f"{path}?{query}", fill(body) if body else None


def main():
    binary, openapi_file, table_file = (os.path.abspath(arg) for arg in sys.argv[1:4])
    contract = Contract(json.load(open(openapi_file, encoding="utf-8")))
    skipped = []
    with tempfile.TemporaryDirectory() as folder:
        server = Server(binary, folder)
        try:
            credentials = {"username": "admin", "password": "change-me-now"}
            contract.check("POST", "/api/v1/auth/setup", server.call("POST", "/api/v1/auth/setup", credentials))
            login = server.call("POST", "/api/v1/auth/login", credentials)
            contract.check("POST", "/api/v1/auth/login", login)
            server.session = json.loads(login[2])["session_id"]
            contract.check("POST", "/api/v1/auth/users", server.call(
                "POST", "/api/v1/auth/users", {"username": "member", "password": "member-pass-1"}))
            for method, target, body in README_SETUP:
                answer = server.call(method, target, body)
                contract.check(method, target.split("?")[0], answer)
                if answer[0] >= 300:
                    raise SystemExit(f"set-up step {method} {target} answered {answer[0]}: {answer[2][:300]!r}")

            for (method, path), operation in sorted(contract.operations.items()):
                if method != "GET":
                    continue
                if reason := skip_reason(method, path):
                    skipped.append(f"{method} {path}: {reason}")
                    continue
                known = existing_record(server, path)
                contract.check(method, path, server.call(method, get_target(path, operation, known)))

            # Refusals: an unknown company, a body that is no JSON, one of the wrong content type,
            # one of the wrong shape, one over the limit, a query that does not read, no session.
            for method, target, body, content_type in [
                ("GET", "/api/v1/journals?company_id=nowhere", None, None),
                ("POST", "/api/v1/ledger", {"company_id": "nowhere", "id": "1", "description": "x",
                                            "account_type": "Balance"}, None),
                ("POST", "/api/v1/ledger", "{not json", None),
                ("POST", "/api/v1/ledger", "x", "text/plain"),
                ("POST", "/api/v1/ledger", {"company_id": COMPANY, "id": 7}, None),
                ("POST", "/api/v1/relations", "[" * 3 * 1024 * 1024, None),
                ("GET", f"/api/v1/transactions?company_id={COMPANY}&page=x", None, None),
            ]:
                answer = server.call(method, target, body, content_type or "application/json")
                contract.check(method, target.split("?")[0], answer)
            session, server.session = server.session, None
            contract.check("GET", "/api/v1/journals", server.call("GET", f"/api/v1/journals?company_id={COMPANY}"))
            server.session = session

            writes = [row for row in read_route_table(table_file) if row[0] != "GET"]
            writes.sort(key=lambda row: row[0] == "DELETE")  # removals last
            for method, path, _, query, body in writes:
                if reason := skip_reason(method, path):
                    skipped.append(f"{method} {path}: {reason}")
                    continue
                operation = contract.operations.get((method, path))
                if operation is None:
                    contract.fault(f"{method} {path}", "in the route table but not in openapi.json")
                    continue
                target, request = example_request(path, operation, query, body)
                if request is None and "requestBody" in operation:
                    request = "{}"
                elif request is not None:
                    contract.check_request(method, path, json.loads(request))
                answer = server.call(method, target, request)
                contract.check(method, path, answer)
                if answer[0] == 422 and body:
                    contract.fault(f"{method} {path}", f"the table's request was refused: {answer[2][:300]!r}")
        finally:
            server.stop()

    for line in skipped:
        print(f"skipped {line}")
    if os.environ.get("CONTRACT_VERBOSE"):
        for name, status, body in contract.answers:
            print(f"answered {status} {name} {body!r}")
    for fault in contract.faults:
        print(f"MISMATCH {fault}")
    successes = sum(1 for _, status, _ in contract.answers if status < 300)
    print(f"{len(contract.checked)} operations called ({successes} of {len(contract.answers)} calls succeeded), "
          f"{len(skipped)} skipped, {len(contract.faults)} mismatches")
    return 1 if contract.faults else 0


if __name__ == "__main__":
    sys.exit(main())
