# SMTP server for the mail tests: aiosmtpd on 127.0.0.1 and a free port, printed on the first
# line of stdout. Usage: smtpserver.py OUTDIR USER PASSWORD. Recipients "reject@..." and senders
# "bad@..." are refused with 550; each accepted message is written to OUTDIR/msg-N.eml, its
# envelope to OUTDIR/msg-N.env. The login is optional and checked against USER and PASSWORD.
# Runs until killed.
import os
import socket
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

outdir, user, password = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()


class Handler:
    count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address.startswith("bad@"):
            return "550 sender refused"
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject@"):
            return "550 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        base = os.path.join(outdir, "msg-%d" % Handler.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password:
        return AuthResult(success=True)
    # handled=False: the server answers the failure itself (else the client waits forever)
    return AuthResult(success=False, handled=False)


with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
controller = Controller(Handler(), hostname="127.0.0.1", port=port, authenticator=authenticator,
                        auth_require_tls=False, decode_data=False)
controller.start()
print(port, flush=True)
try:
    while True:
        time.sleep(3600)
finally:
    controller.stop()
