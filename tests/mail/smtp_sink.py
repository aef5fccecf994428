"""A local SMTP sink for the mail tests, on aiosmtpd.

Usage: smtp_sink.py FOLDER [USER PASSWORD]

Listens on 127.0.0.1 on a free port and prints the port on the first line of stdout. Every message
it accepts becomes a folder FOLDER/NNN holding the raw message (raw.eml), the envelope
(envelope_from.txt, envelope_to.txt), the login used (login.txt, empty without one) and, decoded
by Python's own e-mail parser, subject.txt, from.txt, to.txt, content_type.txt and body.txt. A
multipart message gives the text of its first text/plain part as body.txt and each attachment as
attachment_N.bin with its file name in attachment_N.name and its content type in attachment_N.type. The
folder is renamed into place only when complete.

Without USER the server offers no login and no STARTTLS; with USER and PASSWORD it offers AUTH
(without TLS) and accepts only those credentials.
"""

import asyncio
import os
import sys
from email import policy
from email.parser import BytesParser

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

FOLDER = sys.argv[1]
USER = sys.argv[2] if len(sys.argv) > 3 else None
PASSWORD = sys.argv[3] if len(sys.argv) > 3 else None
COUNT = 0


def write(folder, name, text):
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
        f.write(text)


class Handler:
    async def handle_DATA(self, server, session, envelope):
        global COUNT
        COUNT += 1
        final = os.path.join(FOLDER, "%03d" % COUNT)
        work = final + ".part"
        os.mkdir(work)
        raw = envelope.original_content or envelope.content
        with open(os.path.join(work, "raw.eml"), "wb") as f:
            f.write(raw)
        message = BytesParser(policy=policy.default).parsebytes(raw)
        write(work, "envelope_from.txt", envelope.mail_from or "")
        write(work, "envelope_to.txt", "\n".join(envelope.rcpt_tos))
        write(work, "login.txt", getattr(session, "sink_login", ""))
        write(work, "subject.txt", str(message["subject"] or ""))
        write(work, "from.txt", str(message["from"] or ""))
        write(work, "to.txt", str(message["to"] or ""))
        write(work, "content_type.txt", message.get_content_type() + "; charset=" + str(message.get_content_charset()))
        text = message
        if message.is_multipart():
            text = next((p for p in message.walk() if p.get_content_type() == "text/plain"), None)
            for n, part in enumerate(message.iter_attachments(), start=1):
                with open(os.path.join(work, "attachment_%d.bin" % n), "wb") as f:
                    f.write(part.get_payload(decode=True))
                write(work, "attachment_%d.name" % n, part.get_filename() or "")
                write(work, "attachment_%d.type" % n, part.get_content_type())
        # Line breaks are CRLF on the wire whatever the sender wrote; compare the text, not the wire form.
        body = text.get_content().replace("\r\n", "\n") if text is not None else ""
        write(work, "body.txt", body)
        os.rename(work, final)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (
        isinstance(auth_data, LoginPassword)
        and auth_data.login == USER.encode()
        and auth_data.password == PASSWORD.encode()
    )
    if ok:
        session.sink_login = USER
    # handled=False: let aiosmtpd answer a refusal with its 535 line.
    return AuthResult(success=ok, handled=False)


async def main():
    loop = asyncio.get_running_loop()
    options = {"hostname": "sink.test"}
    if USER is not None:
        options.update(authenticator=authenticator, auth_require_tls=False)
    server = await loop.create_server(lambda: SMTP(Handler(), **options), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
