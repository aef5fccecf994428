#!/usr/bin/env python3
"""Checks that the server answers what docs/openapi.json says it answers.

Starts the real binary on a free loopback port in a temporary folder, sets it up as the README's
first session does (first user, login, company `acme`, periods, chart, one account, one booking)
and seeds the demo data. Then sends the valid requests of tests/api/example_requests.txt in their
order (creates before the updates and removals of what they made), calling every GET operation
that has no line there with its required query fields where the file says `@reads`; every
operation that is not skipped must succeed at least once, and a write operation without a line
fails the test. Then the refusals: every GET that takes a company with one that does not exist
(the caller, the installation's administrator, must get the Company's 404), every write of
tests/api/route_table.txt with an id that does not exist (or an empty body where the table has
no request), an unknown company, a body that is
no JSON, a wrong content type, a wrong shape, an oversized body, a bad query value and no session.
Each answer's status must be listed for the operation, its content type must be one the answer
lists, and a JSON body must fit the listed schema closed to members it does not name, with its
formats (the published document stays open), and a keyed refusal must carry an `error_key` the operation lists
for its status (or the shared answer's: a missing record of the route's own is not the unknown
company's 404); each JSON request of the examples must fit the
request-body schema. The outside services the server asks (exchange rates, an identity provider's
discovery, the OCR service, a mail server) are stubbed on loopback; operations that would reach
another outside peer (a bank's or provider's API, an IMAP mailbox, the company register), need a
state no request can make here, or restart the server are skipped and listed with the reason.

Last, a second server in single-user mode answers the mode, the local sign-in and the permissions.

Usage: contract_test.py BINARY OPENAPI_JSON ROUTE_TABLE EXAMPLE_REQUESTS
Prints each mismatch naming the operation and the place in the body; exits 1 when there is one.
"""
import base64
import datetime
import hashlib
import hmac
import http.client
import http.server
import json
import os
import re
import socket
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from jsonschema import Draft202012Validator

from check_openapi import FORMATS, closed, resolve

TESTS = Path(__file__).resolve().parent.parent

COMPANY = "acme"
YEAR = datetime.date.today().year
MISSING_TEXT_ID = "zz-missing"
MISSING_NUMBER_ID = "999999"

# Operations not called, by method and path (a path ending in "/" stands for every path under it),
# with the reason.
SKIPPED = [
    ("POST", "/api/v1/settings/restart", "restarts the server under test"),
    ("POST", "/api/v1/mailbox/poll-now", "reads an IMAP mailbox over TLS with a verified certificate"),
    ("POST", "/api/v1/mailbox/test-connection", "opens an IMAP mailbox over TLS with a verified certificate"),
    ("GET", "/api/v1/oauth/callback", "takes the browser's binding cookie and a code the identity provider "
     "exchanges for a signed token"),
]

# The keys of the shared answers (components/responses) by status; a 401 may carry any of the
# login's own `error.auth.*` keys too.
SHARED_ERROR_KEYS = {404: ("error.not_found",), 429: ("error.rate_limited",), 500: ("error.internal", "error.storage")}

# GET operations whose `company_id` filters or is ignored rather than names the company acted on.
COMPANY_FILTERS = {("GET", "/api/v1/auth/users"), ("GET", "/api/v1/auth/api-keys")}

# Operations called with valid requests only: a refusal call would end the test's session or data.
NO_REFUSAL_CALL = {("POST", "/api/v1/auth/logout"), ("POST", "/api/v1/companies/purge")}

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
    "nr": "12345678",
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


class MailPeer(socketserver.StreamRequestHandler):
    """A mail server that takes every message (SMTP without TLS) and keeps it in `server.mails`."""

    def reply(self, line):
        self.wfile.write(line.encode("ascii") + b"\r\n")

    def handle(self):
        self.reply("220 contract-test")
        while line := self.rfile.readline(65536):
            command = line.decode("ascii", "replace").strip().upper()
            if command.startswith(("EHLO", "HELO")):
                self.reply("250 contract-test")
            elif command == "DATA":
                self.reply("354 go on")
                lines = []
                while (part := self.rfile.readline(1 << 20)) not in (b".\r\n", b""):
                    lines.append(part)
                self.server.mails.append(b"".join(lines).decode("utf-8", "replace"))
                self.reply("250 kept")
            elif command == "QUIT":
                self.reply("221 bye")
                return
            else:
                self.reply("250 ok")


def stub_reads(url):
    """What the stubbed outside services answer to a GET, by path."""
    def payment(n):
        return {"id": f"tr_{n}", "status": "paid", "description": f"Bestelling {n}",
                "amount": {"value": "12.10", "currency": "EUR"}, "paidAt": f"{YEAR}-03-0{n}T10:00:00+00:00"}

    address = {"type": "bezoekadres", "straatnaam": "Kade", "huisnummer": 1, "postcode": "2611AA", "plaats": "Delft",
               "land": "Nederland"}
    return {
        "/.well-known/openid-configuration": {"issuer": url, "authorization_endpoint": f"{url}/authorize",
                                              "token_endpoint": f"{url}/token", "jwks_uri": f"{url}/jwks"},
        "/jwks": {"keys": []},
        "/v1/currencies": {"EUR": "Euro", "USD": "US Dollar", "XTR": "Test Rand"},
        "/kvk": {"resultaten": [{"kvkNummer": "12345678", "handelsnaam": "Drukkerij Delft BV", "adressen": [address]}]},
        "/mollie/methods": {"_embedded": {"methods": []}, "count": 0},
        "/mollie/payments": {"_embedded": {"payments": [payment(1), payment(2)]}},
        "/mollie/settlements": {"_embedded": {"settlements": []}},
    }


class LocalPeer:
    """The outside services the server asks, stubbed on loopback: the exchange-rate service
    (MENDAVOR_RATES_URL), an identity provider's discovery document and key set, the OCR service
    (reading every image as the text of one receipt of the OCR fixtures), the payment provider's API
    (two paid payments) under /mollie, a bank's consent API under /yapily, the company register under
    /kvk, and a mail server."""

    def __init__(self):
        peer = self
        self.mail = socketserver.ThreadingTCPServer(("127.0.0.1", 0), MailPeer)
        self.mail.daemon_threads = True
        self.mail.mails = []
        self.mail_port = self.mail.server_address[1]
        threading.Thread(target=self.mail.serve_forever, daemon=True).start()

        class Answer(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = stub_reads(peer.url).get(self.path.split("?")[0])
                if body is None and self.path.startswith("/v1/"):  # a day's or the latest rates
                    body = {"amount": 1.0, "base": "EUR", "date": f"{YEAR}-01-02", "rates": {"USD": 1.1, "CHF": 0.95}}
                if body is None:
                    self.send_error(404)
                else:
                    self.answer(body)

            def answer(self, body, status=200):
                data = json.dumps(body).encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_POST(self):
                sent = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                path = self.path.split("?")[0]
                if path == "/yapily/account-auth-requests":
                    # The state the bank hands back to the callback rides in the callback address.
                    peer.psd2_state = json.loads(sent)["callback"].rsplit("state=", 1)[1]
                    self.answer({"data": {"id": "req-1", "authorisationUrl": "https://bank.example.test/a"}}, 201)
                    return
                text = (TESTS / "fixtures/ocr/set/001_receipt_jpeg40.txt").read_text(encoding="utf-8")
                if path == "/v1/ocr":
                    self.answer({"text": text})
                elif path == "/v1/ocr/batch":
                    item = {"filename": "bon.jpg", "text": text, "parsed": None, "error_key": None, "error": None}
                    self.answer({"items": [item], "succeeded": 1, "failed": 0})
                else:
                    self.send_error(404)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
        self.url = f"http://127.0.0.1:{self.server.server_port}"
        self.psd2_state = None
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        for server in (self.server, self.mail):
            server.shutdown()
            server.server_close()

    def mailed_code(self):
        """The reset code of the last mail (two UUIDs joined by a dash). The server sends the mail
        after its answer, so it is waited for (10 seconds at most)."""
        uuid = r"[0-9a-f]{8}(?:-[0-9a-f]{4}){3}-[0-9a-f]{12}"
        deadline = time.monotonic() + 10
        while True:
            found = re.search(f"{uuid}-{uuid}", self.mail.mails[-1] if self.mail.mails else "")
            if found:
                return found.group(0)
            if time.monotonic() > deadline:
                raise KeyError("mailed_code")
            time.sleep(0.02)


class Server:
    def __init__(self, binary, folder, peer, environment=None):
        self.session = None
        self.peer = peer
        self.environment = environment or {}
        # The free port is looked up before the server binds it: another process may take it in
        # between, so a start that finds its port taken is tried again on another.
        for _ in range(3):
            if self.start(binary, folder):
                return
        raise SystemExit("the server found its port taken three times")

    def start(self, binary, folder):
        self.port = free_port()
        self.log = open(os.path.join(folder, "server.log"), "wb")
        env = {"PATH": "/usr/bin:/bin", "PORT": str(self.port), "MENDAVOR_RATES_URL": self.peer.url,
               "MENDAVOR_ALLOW_MOCK_BASE_URL": "1", **self.environment}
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
            data = data.encode("utf-8") if isinstance(data, str) else data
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
        self.answers.append((name, status, body))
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
        # Closed to members the schema does not name: a member the server sends that the document
        # lacks is one a client generated from the document cannot read. Formats are held too.
        schema = content[media].get("schema", {})
        validator = Draft202012Validator(closed(dict(schema, components=self.document["components"])),
                                         format_checker=FORMATS)
        answer = json.loads(body)
        for error in sorted(validator.iter_errors(answer), key=lambda e: list(e.absolute_path))[:5]:
            where = "/".join(str(part) for part in error.absolute_path) or "(body)"
            self.fault(name, f"{status}: {where}: {error.message[:300]}")
        if status >= 400 and isinstance(answer, dict) and isinstance(answer.get("error_key"), str):
            self.check_error_key(name, status, listed, answer)

    def check_error_key(self, name, status, listed, answer):
        """A keyed refusal must carry a key the operation lists for its status, or one of the keys
        the shared answer of that status gives (the shared 404 only for a company that does not
        exist: a missing record of the route's own is a refusal the route lists)."""
        key = answer["error_key"]
        allowed = {error["key"] for error in listed.get("x-errors", []) if "key" in error}
        params = answer.get("error_params")
        entity = params.get("entity") if isinstance(params, dict) else None
        if status != 404 or entity in (None, "Company"):
            allowed |= set(SHARED_ERROR_KEYS.get(status, ()))
        if key not in allowed and not (status == 401 and key.startswith("error.auth.")):
            self.fault(name, f"{status}: error_key {key} is not listed for the status (listed: {sorted(allowed)})")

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
    for skipped_method, skipped, reason in SKIPPED:
        if method == skipped_method and (path == skipped or skipped.endswith("/") and path.startswith(skipped)):
            return reason
    return None


def totp_code(secret, steps_ahead=0):
    """The code of an authenticator holding `secret` (RFC 6238: SHA-1, 6 digits, 30 s), now or
    `steps_ahead` steps later (a code is taken once, and one step of clock drift is allowed)."""
    key = base64.b32decode(secret + "=" * (-len(secret) % 8), casefold=True)
    step = int(time.time()) // 30 + steps_ahead
    digest = hmac.new(key, struct.pack(">Q", step), hashlib.sha1).digest()
    offset = digest[-1] & 0x0F
    return f"{(struct.unpack('>I', digest[offset:offset + 4])[0] & 0x7FFFFFFF) % 1000000:06d}"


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


def get_target(path, operation, also=("company_id", "year", "fiscal_year")):
    """The path with its captures filled and the query with every required field and those named in `also`."""
    query = []
    for parameter in operation.get("parameters", []):
        value = parameter_value(parameter)
        if parameter["in"] == "path":
            path = path.replace("{" + parameter["name"] + "}", value)
        elif parameter.get("required") or parameter["name"] in also:
            query.append(f"{parameter['name']}={value}")
    return path + ("?" + "&".join(query) if query else "")


class Example:
    """One line of the example requests: `METHOD PATH [as=SESSION] [?QUERY] [BODY] [=> NAME=FIELD ...]`."""

    def __init__(self, number, line):
        self.number = number
        text, _, saves = line.partition(" => ")
        self.saves = [save.split("=", 1) for save in saves.split()]
        self.method, self.path, rest = (text.split(None, 2) + [""])[:3]
        rest = rest.strip()
        self.session = self.query = ""
        if rest.startswith("as="):
            self.session, _, rest = rest[len("as="):].partition(" ")
        if rest.startswith("?"):
            self.query, _, rest = rest[1:].partition(" ")
        self.body = rest.strip()

    def filled(self, values, repository):
        """Path, session, query and body with the saved values in place; a multipart body as its
        bytes and content type, a part `@file:PATH` holding that file of the repository."""
        def value(match):
            name = match.group(1)
            if name in ("totp_code", "totp_next_code"):
                return totp_code(values["totp_secret"], 1 if name == "totp_next_code" else 0)
            if name == "mailed_code":
                return values["peer_of_run"].mailed_code()
            if name == "psd2_state":
                return values["peer_of_run"].psd2_state
            return str(values[name])

        def fill(text):
            return re.sub(r"\$([a-z_0-9]+)", value, text)

        body = self.body
        if body.startswith("multipart "):
            parts = {}
            for name, part in json.loads(body[len("multipart "):]).items():
                content = part[1] if isinstance(part, list) else part
                if content.startswith("@file:"):
                    content = (repository / content[len("@file:"):]).read_bytes()
                elif re.fullmatch(r"\$[a-z_0-9]+", content):
                    content = values[content[1:]]
                else:
                    content = fill(content)
                parts[name] = [fill(part[0]), content] if isinstance(part, list) else content
            body = multipart(parts)
        else:
            body = fill(body)
        return fill(self.path), fill(self.session), fill(self.query), body


def read_examples(file):
    """The example lines in order, and the line number of the `@reads` mark (or None)."""
    examples, reads_at = [], None
    for number, line in enumerate(open(file, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        if line.strip() == "@reads":
            reads_at = len(examples)
            continue
        examples.append(Example(number, line))
    return examples, reads_at


def operation_of(operations, method, path):
    """The (method, template) of the operation whose path template `path` fills, literal paths first."""
    matches = []
    for (op_method, template) in operations:
        if op_method != method:
            continue
        pattern = "^" + re.sub(r"\\{[^/]*?\\}", "[^/]+", re.escape(template)) + "$"
        if re.match(pattern, path):
            matches.append((template.count("{"), template))
    return (method, min(matches)[1]) if matches else None


def multipart(parts):
    """A multipart/form-data body and its content type from {name: content or [file name, content]}."""
    boundary = "contract-test-boundary"
    out = b""
    for name, value in parts.items():
        if isinstance(value, list):
            head = f'Content-Disposition: form-data; name="{name}"; filename="{value[0]}"\r\n' \
                   f"Content-Type: application/octet-stream"
            value = value[1]
        else:
            head = f'Content-Disposition: form-data; name="{name}"'
        content = value if isinstance(value, bytes) else value.encode("utf-8")
        out += f"--{boundary}\r\n{head}\r\n\r\n".encode() + content + b"\r\n"
    out += f"--{boundary}--\r\n".encode()
    return out, f"multipart/form-data; boundary={boundary}"


def saved_value(answer_body, field):
    """The member `field` (a dotted path) of a JSON answer; `@body` is the whole answer."""
    if field == "@body":
        return answer_body
    value = json.loads(answer_body)
    for part in field.split("."):
        value = value[int(part)] if isinstance(value, list) else value[part]
    return value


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


class Run:
    """The calls of one test run and what they proved."""

    def __init__(self, server, contract, repository):
        self.server = server
        self.repository = repository
        self.contract = contract
        self.values = {"company": COMPANY, "year": YEAR, "peer": server.peer.url, "mail_port": server.peer.mail_port,
                       "peer_of_run": server.peer}
        self.succeeded = set()
        self.refused = set()  # operations sent a request meant to be refused
        self.skipped = []

    def send_example(self, example):
        try:
            path, session, query, body = example.filled(self.values, self.repository)
        except KeyError as missing:
            return self.contract.fault(f"example_requests.txt:{example.number}",
                                       f"uses ${missing.args[0]}, which no earlier line saved")
        key = operation_of(self.contract.operations, example.method, path)
        name = f"example_requests.txt:{example.number}: {example.method} {path}"
        if key is None:
            return self.contract.fault(name, "names no operation of openapi.json")
        content_type = "application/json"
        if isinstance(body, tuple):
            body, content_type = body
        elif body:
            self.contract.check_request(*key, json.loads(body))
        own_session = self.server.session
        self.server.session = session or own_session
        answer = self.server.call(example.method, path + (f"?{query}" if query else ""), body or None, content_type)
        self.server.session = own_session
        self.contract.check(*key, answer)
        if answer[0] >= 400:
            return self.contract.fault(name, f"the example was refused: {answer[0]} {answer[2][:300]!r}")
        self.succeeded.add(key)
        for save, field in example.saves:
            try:
                self.values[save] = saved_value(answer[2], field)
            except (KeyError, IndexError, TypeError, ValueError):
                self.contract.fault(name, f"the answer has no {field} to save as ${save}: {answer[2][:300]!r}")

    def read_everything_else(self, listed):
        """Every GET operation without an example line, with its required query fields."""
        for (method, path), operation in sorted(self.contract.operations.items()):
            if method != "GET" or (method, path) in listed:
                continue
            if reason := skip_reason(method, path):
                self.skipped.append(f"{method} {path}: {reason}")
                continue
            answer = self.server.call(method, get_target(path, operation))
            self.contract.check(method, path, answer)
            if answer[0] < 400:
                self.succeeded.add((method, path))

    def read_unknown_company(self):
        """Every GET operation that takes a company, with one that does not exist: the caller is
        the installation's administrator, whom the answer tells so (404 `error.not_found`, entity
        `Company`)."""
        for (method, path), operation in sorted(self.contract.operations.items()):
            names = {parameter["name"] for parameter in operation.get("parameters", []) if parameter["in"] == "query"}
            if method != "GET" or "company_id" not in names or skip_reason(method, path) or \
                    (method, path) in COMPANY_FILTERS:
                continue
            # Every field the test has a valid value for, so that the company is what is refused.
            target = get_target(path, operation, set(QUERY_VALUES) | {"year", "fiscal_year"})
            target = re.sub(r"company_id=[^&]*", "company_id=nowhere", target)
            answer = self.server.call(method, target)
            self.contract.check(method, path, answer)
            self.refused.add((method, path))
            entity = None
            if answer[0] == 404 and answer[1].startswith("application/json"):
                entity = (json.loads(answer[2]).get("error_params") or {}).get("entity")
            if entity != "Company":
                self.contract.fault(f"{method} {path}", f"an unknown company answered {answer[0]} "
                                                        f"{answer[2][:200]!r}, not the Company's 404")

    def send_refusals(self, table_file):
        """An unknown company, a body that is no JSON, one of the wrong content type, one of the
        wrong shape, one over the limit, a query that does not read, no session; then every write
        of the route table with an id that does not exist."""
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
            answer = self.server.call(method, target, body, content_type or "application/json")
            self.contract.check(method, target.split("?")[0], answer)
            self.refused.add((method, target.split("?")[0]))
        session, self.server.session = self.server.session, None
        self.contract.check("GET", "/api/v1/journals", self.server.call("GET", f"/api/v1/journals?company_id={COMPANY}"))
        self.server.session = session

        writes = [row for row in read_route_table(table_file) if row[0] != "GET"]
        writes.sort(key=lambda row: row[0] == "DELETE")  # removals last
        for method, path, _, query, body in writes:
            if skip_reason(method, path) or (method, path) in NO_REFUSAL_CALL:
                continue
            operation = self.contract.operations.get((method, path))
            if operation is None:
                self.contract.fault(f"{method} {path}", "in the route table but not in openapi.json")
                continue
            target, request = example_request(path, operation, query, body)
            if request is None and "requestBody" in operation:
                request = "{}"
            elif request is not None:
                self.contract.check_request(method, path, json.loads(request))
            answer = self.server.call(method, target, request)
            self.contract.check(method, path, answer)
            self.refused.add((method, path))
            if answer[0] == 422 and body:
                self.contract.fault(f"{method} {path}", f"the table's request was refused: {answer[2][:300]!r}")

    def read_single_user(self, server):
        """The answers only single-user mode gives: the mode, the local sign-in and, in its session,
        every permission."""
        try:
            for method, target in [("GET", "/api/v1/auth/mode"), ("POST", "/api/v1/auth/auto-login"),
                                   ("GET", "/api/v1/groups/my-permissions")]:
                answer = server.call(method, target)
                self.contract.check(method, target, answer)
                if answer[0] < 400:
                    self.succeeded.add((method, target))
                    if target == "/api/v1/auth/auto-login":
                        server.session = json.loads(answer[2])["session_id"]
                else:
                    self.contract.fault(f"{method} {target}", f"refused in single-user mode: {answer[2][:300]!r}")
        finally:
            server.stop()

    def require_successes(self, listed):
        for (method, path), operation in sorted(self.contract.operations.items()):
            key = (method, path)
            if skip_reason(method, path) or key in self.succeeded:
                continue
            if method != "GET" and key not in listed:
                self.contract.fault(f"{method} {path}", "has no line in example_requests.txt")
            elif key in listed:
                self.contract.fault(f"{method} {path}", "none of its example requests succeeded")
            else:
                self.contract.fault(f"{method} {path}", "the request made of its required query fields did not "
                                                        "succeed; give it a line in example_requests.txt")


def set_up(server, contract, succeeded):
    """The README's first session and the demo data; every step must succeed."""
    credentials = {"username": "admin", "password": "change-me-now"}
    steps = [("POST", "/api/v1/auth/setup", credentials), ("POST", "/api/v1/auth/login", credentials)] + README_SETUP
    for method, target, body in steps:
        answer = server.call(method, target, body)
        contract.check(method, target.split("?")[0], answer)
        if answer[0] >= 300:
            raise SystemExit(f"set-up step {method} {target} answered {answer[0]}: {answer[2][:300]!r}")
        succeeded.add((method, target.split("?")[0]))
        if target == "/api/v1/auth/login":
            server.session = json.loads(answer[2])["session_id"]


def main():
    binary, openapi_file, table_file, examples_file = (os.path.abspath(arg) for arg in sys.argv[1:5])
    contract = Contract(json.load(open(openapi_file, encoding="utf-8")))
    examples, reads_at = read_examples(examples_file)
    listed = {operation_of(contract.operations, example.method, re.sub(r"\$[a-z_0-9]+", "1", example.path))
              for example in examples}
    peer = LocalPeer()
    with tempfile.TemporaryDirectory() as folder:
        server = Server(binary, folder, peer)
        run = Run(server, contract, TESTS.parent)
        try:
            set_up(server, contract, run.succeeded)
            for index, example in enumerate(examples):
                if index == reads_at:
                    run.read_everything_else(listed)
                run.send_example(example)
            if reads_at is None or reads_at == len(examples):
                run.read_everything_else(listed)
            run.read_unknown_company()
            run.send_refusals(table_file)
        finally:
            server.stop()
    try:
        with tempfile.TemporaryDirectory() as folder:
            run.read_single_user(Server(binary, folder, peer, {"MENDAVOR_SINGLE_USER": "1"}))
    finally:
        peer.stop()
    run.require_successes(listed)

    skipped = sorted(set(run.skipped) | {f"{m} {p}: {skip_reason(m, p)}" for m, p in contract.operations
                                         if m != "GET" and skip_reason(m, p)})
    for line in skipped:
        print(f"skipped {line}")
    if os.environ.get("CONTRACT_VERBOSE"):
        for name, status, body in contract.answers:
            print(f"answered {status} {name} {body[:160]!r}")
    for fault in contract.faults:
        print(f"MISMATCH {fault}")
    print(f"{len(contract.checked)} operations called, {len(run.succeeded)} of them with a valid request that "
          f"succeeded, {len(run.refused)} with a request to refuse; {len(contract.answers)} calls, {len(skipped)} "
          f"skipped, {len(contract.faults)} mismatches")
    return 1 if contract.faults else 0


if __name__ == "__main__":
    sys.exit(main())
