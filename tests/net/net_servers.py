#!/usr/bin/env python3
"""Local servers for the network tests, on 127.0.0.1.

  net_servers.py certs DIR                  certificates made with openssl
  net_servers.py https CERT KEY             an HTTPS server (routes below)
  net_servers.py connect-proxy USER PASS    an HTTP CONNECT proxy, Basic credentials
  net_servers.py socks5 USER PASS           a SOCKS 5 proxy, user and password
  net_servers.py all DIR                    certificates into DIR, then HTTPS servers
                                            with each, the HTTP and SOCKS 5 proxies
                                            (ann, secret) and a SOCKS 4 proxy

A server prints its port on the first line of its output ("all": one line
of NAME=PORT words) and serves until its standard input closes.

HTTPS routes: /bytes/N (N bytes, Content-Length), /status/404, /short
(half of its Content-Length), /silent-after-headers, /huge (100 MiB
announced and sent until the client leaves), /long-header (a 1 MiB header
line), /echo (the request's head, or a POST's body), /raw/NAME[/...] (a
canned answer, RAW below), /update/SCENARIO/cgi-bin/getvers/getvers.pl
(the update server, UPDATE below) and /mail/ok|bad/cgi-bin/mailer.pl (the
mail script). "all" appends the head of every update and mail request to
DIR/requests.log and keeps the last mail posted as DIR/mail.eml.
"""
import base64
import os
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import threading
import time

RAW = {
    'lflf': b'HTTP/1.0 200 OK\nContent-Length: 2\n\nab',
    'crcr': b'HTTP/1.0 200 OK\rContent-Length: 2\r\rab',
    'lflf-before-crlf': b'HTTP/1.0 200 OK\nContent-Length: 8\n\nab\r\n\r\ncd',
    'noempty': b'HTTP/1.0 200 OK\r\nContent-Length: 2\r\n',
    'cookies': b'HTTP/1.0 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n'
               b'Content-Length: 2\r\n\r\nok',
    'nolength': b'HTTP/1.0 200 OK\r\n\r\nabc',
    'silent': b'',
    'upload-ok': b'HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n#00 OK',
    'upload-bad': b'HTTP/1.0 200 OK\r\nContent-Length: 13\r\n\r\n#12 bad\r\nmore',
    'job': b'HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n\r\nfile.pdf',
    'dotfile-job': b'HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n.bashrc/x',
}

LOG_FOLDER = None


def update_answer(scenario, query):
    """The update server: a version request, or file=NAME&time=T.
    vers-X answers version X and no file; files answers 0.0.1 and the bytes
    "updated NAME" for a NAME starting with "new"; quit asks for a message
    and a quit; huge sends 10 MiB, longvers 5,000 digits, cookies 100 KiB
    of cookies, bigfile a data file past the client's cap, nokey an answer
    without the version and empty nothing."""
    fields = dict(part.partition('=')[::2] for part in query.split('&'))
    name = fields.get('file')
    if scenario == 'huge':
        return answer(b'KRVP-VERS=99.0.0\n' + b'x' * (10 << 20))
    if scenario == 'cookies':
        return answer(b'KRVP-VERS=0.0.1\n', extra=b''.join(b'Set-Cookie: c%d=%s\r\n' % (i, b'v' * 1000)
                                                          for i in range(100)))
    if name is not None:
        if scenario == 'bigfile':
            return answer(pattern((50 << 20) + 1))
        return answer(b'updated ' + name.encode() if scenario == 'files' and name.startswith('new') else b'')
    if scenario.startswith('vers-'):
        return answer(b'KRVP-VERS=' + scenario[5:].encode() + b'\r\nmore')
    if scenario in ('nokey', 'empty'):
        return answer(b'no version here' if scenario == 'nokey' else b'')
    if scenario == 'longvers':
        return answer(b'KRVP-VERS=' + b'9' * 5000 + b'\n')
    if scenario == 'quit':
        return answer(b'KRVP-VERS=0.0.1\n', extra=b'Set-Cookie: Message=two words\r\nSet-Cookie: Action=Quit\r\n')
    return answer(b'KRVP-VERS=0.0.1\n')


def keep(name, data, mode='ab'):
    if LOG_FOLDER:
        with open(os.path.join(LOG_FOLDER, name), mode) as f:
            f.write(data)


def pattern(n):
    block = bytes(range(251))
    return (block * (n // 251 + 1))[:n]


def openssl(*args):
    subprocess.run(['openssl', *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(folder):
    """ca.pem signs server (127.0.0.1), wrongname (other.example) and
    expired; unknown.pem is signed by a CA nobody trusts."""
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']
    for ca in ('ca', 'otherca'):
        openssl('req', '-x509', *ec, '-keyout', p(ca + '.key'), '-out', p(ca + '.pem'), '-days', '2',
                '-subj', '/CN=Korvalin test ' + ca)
    with open(p('ca.cnf'), 'w') as f:
        f.write('[ca]\ndefault_ca=test\n[test]\ndatabase=%s\nnew_certs_dir=%s\nserial=%s\n'
                'default_md=sha256\npolicy=anything\nunique_subject=no\n[anything]\ncommonName=supplied\n'
                % (p('index.txt'), folder, p('serial')))
    for name, san, ca, dates in (
            ('server', 'IP:127.0.0.1,DNS:korvalin-test.invalid', 'ca', ['-days', '2']),
            ('wrongname', 'DNS:other.example', 'ca', ['-days', '2']),
            ('expired', 'IP:127.0.0.1', 'ca', ['-startdate', '20200101000000Z', '-enddate', '20200102000000Z']),
            ('unknown', 'IP:127.0.0.1', 'otherca', ['-days', '2'])):
        open(p('index.txt'), 'w').close()
        with open(p('serial'), 'w') as f:
            f.write('%02X\n' % (len(name) * 7 + 1))
        with open(p(name + '.ext'), 'w') as f:
            f.write('subjectAltName=%s\n' % san)
        openssl('req', *ec, '-keyout', p(name + '.key'), '-out', p(name + '.csr'), '-subj', '/CN=' + name)
        openssl('ca', '-batch', '-config', p('ca.cnf'), '-cert', p(ca + '.pem'), '-keyfile', p(ca + '.key'),
                '-in', p(name + '.csr'), '-out', p(name + '.pem'), '-extfile', p(name + '.ext'), *dates)


def read_head(stream, limit=1 << 16):
    data = b''
    while b'\r\n\r\n' not in data and len(data) < limit:
        chunk = stream.recv(4096)
        if not chunk:
            break
        data += chunk
    head, _, rest = data.partition(b'\r\n\r\n')
    return head, rest


def answer(body, status='200 OK', extra=b''):
    return (b'HTTP/1.0 ' + status.encode() + b'\r\nContent-Length: ' + str(len(body)).encode() + b'\r\n' +
            extra + b'\r\n' + body)


def send_until_gone(conn, data, pause=0.0):
    try:
        conn.sendall(data)
        if pause:
            time.sleep(pause)
    except OSError:
        pass


class Https(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            conn = self.server.context.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.serve(conn)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def serve(self, conn):
        head, rest = read_head(conn)
        if not head:
            return
        request_line = head.split(b'\r\n')[0].decode('latin-1')
        parts = request_line.split(' ')
        method, path = (parts[0], parts[1]) if len(parts) >= 2 else ('', '')
        length = 0
        for line in head.split(b'\r\n')[1:]:
            name, _, value = line.partition(b':')
            if name.strip().lower() == b'content-length':
                length = int(value.strip())
        body = rest
        while len(body) < length:
            chunk = conn.recv(65536)
            if not chunk:
                break
            body += chunk
        if path.startswith('/raw/'):
            conn.sendall(RAW[path.split('/')[2]])
        elif path.startswith('/bytes/'):
            conn.sendall(answer(pattern(int(path[7:]))))
        elif path == '/status/404':
            conn.sendall(answer(b'not here', '404 Not Found'))
        elif path == '/short':
            conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n' + pattern(500))
        elif path == '/silent-after-headers':
            send_until_gone(conn, b'HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n', pause=45)
        elif path == '/huge':
            conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n' % (100 << 20))
            block = pattern(1 << 16)
            try:
                for _ in range(1600):
                    conn.sendall(block)
            except OSError:
                pass
        elif path == '/long-header':
            send_until_gone(conn, b'HTTP/1.0 200 OK\r\nX-Long: ' + b'a' * (1 << 20) + b'\r\n\r\nab')
        elif path.startswith('/update/'):
            keep('requests.log', head + b'\r\n\r\n')
            scenario = path.split('/')[2]
            conn.sendall(update_answer(scenario, path.partition('?')[2]))
        elif path.startswith('/mail/'):
            keep('requests.log', head + b'\r\n\r\n')
            keep('mail.eml', body, 'wb')
            conn.sendall(answer(b'#00 OK' if path.split('/')[2] == 'ok' else b'#12 bad\r\nmore'))
        elif path.startswith('/echo'):
            conn.sendall(answer(body if method == 'POST' else head + b'\r\n\r\n'))
        else:
            conn.sendall(answer(b'no such route', '404 Not Found'))


def relay(a, b):
    def pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
    t = threading.Thread(target=pump, args=(b, a), daemon=True)
    t.start()
    pump(a, b)
    t.join()


class ConnectProxy(socketserver.BaseRequestHandler):
    def handle(self):
        head, rest = read_head(self.request)
        lines = head.decode('latin-1').split('\r\n')
        method, target = (lines[0].split(' ') + ['', ''])[:2]
        wanted = 'Basic ' + base64.b64encode(self.server.credentials.encode()).decode()
        auth = [l.split(':', 1)[1].strip() for l in lines[1:] if l.lower().startswith('proxy-authorization:')]
        host, _, port = target.rpartition(':')
        if method != 'CONNECT' or auth != [wanted] or host not in ('127.0.0.1', 'localhost'):
            self.request.sendall(b'HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n')
            return
        upstream = socket.create_connection(('127.0.0.1', int(port)))
        self.request.sendall(b'HTTP/1.0 200 Connection established\r\n\r\n')
        if rest:
            upstream.sendall(rest)
        relay(self.request, upstream)


def recv_exact(conn, n):
    data = b''
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise OSError('closed')
        data += chunk
    return data


class Socks5(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        try:
            version, count = recv_exact(conn, 2)
            methods = recv_exact(conn, count)
            if version != 5 or 2 not in methods:
                conn.sendall(b'\x05\xff')
                return
            conn.sendall(b'\x05\x02')
            _, ulen = recv_exact(conn, 2)
            user = recv_exact(conn, ulen).decode()
            plen = recv_exact(conn, 1)[0]
            password = recv_exact(conn, plen).decode()
            if user + ':' + password != self.server.credentials:
                conn.sendall(b'\x01\x01')
                return
            conn.sendall(b'\x01\x00')
            _, command, _, kind = recv_exact(conn, 4)
            if kind == 3:
                host = recv_exact(conn, recv_exact(conn, 1)[0]).decode()
            elif kind == 1:
                host = socket.inet_ntoa(recv_exact(conn, 4))
            else:
                return
            port = struct.unpack('>H', recv_exact(conn, 2))[0]
            if command != 1 or host not in ('127.0.0.1', 'localhost'):
                conn.sendall(b'\x05\x02\x00\x01\0\0\0\0\0\0')
                return
            upstream = socket.create_connection(('127.0.0.1', port))
            conn.sendall(b'\x05\x00\x00\x01\x7f\x00\x00\x01' + struct.pack('>H', port))
            relay(conn, upstream)
        except OSError:
            pass


def read_text(conn):
    data = b''
    while True:
        c = recv_exact(conn, 1)
        if c == b'\0':
            return data.decode()
        data += c


NAME_ONLY_PROXY_KNOWS = 'korvalin-test.invalid'


class Socks4(socketserver.BaseRequestHandler):
    """SOCKS 4 and 4a: the user id must be "anonymous"."""
    def handle(self):
        conn = self.request
        try:
            version, command = recv_exact(conn, 2)
            port = struct.unpack('>H', recv_exact(conn, 2))[0]
            address = recv_exact(conn, 4)
            user = read_text(conn)
            host = read_text(conn) if address[:3] == b'\0\0\0' and address[3] else socket.inet_ntoa(address)
            if version != 4 or command != 1 or user != 'anonymous' or host not in ('127.0.0.1', NAME_ONLY_PROXY_KNOWS):
                conn.sendall(b'\0\x5b' + b'\0' * 6)
                return
            upstream = socket.create_connection(('127.0.0.1', port))
            conn.sendall(b'\0\x5a' + b'\0' * 6)
            relay(conn, upstream)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def start(handler, setup):
    server = Server(('127.0.0.1', 0), handler)
    setup(server)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def https_setup(certificate, key):
    def setup(server):
        server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.context.load_cert_chain(certificate, key)
    return setup


def proxy_setup(user, password):
    def setup(server):
        server.credentials = user + ':' + password
    return setup


def serve_until_input_closes(line):
    print(line, flush=True)
    sys.stdin.read()
    os._exit(0)


def main():
    command = sys.argv[1]
    if command == 'certs':
        make_certs(sys.argv[2])
    elif command == 'https':
        serve_until_input_closes(start(Https, https_setup(sys.argv[2], sys.argv[3])))
    elif command in ('connect-proxy', 'socks5'):
        handler = ConnectProxy if command == 'connect-proxy' else Socks5
        serve_until_input_closes(start(handler, proxy_setup(sys.argv[2], sys.argv[3])))
    elif command == 'all':
        global LOG_FOLDER
        folder = LOG_FOLDER = sys.argv[2]
        make_certs(folder)
        ports = ['%s=%d' % (name, start(Https, https_setup(os.path.join(folder, name + '.pem'),
                                                           os.path.join(folder, name + '.key'))))
                 for name in ('server', 'wrongname', 'expired', 'unknown')]
        ports.append('connect-proxy=%d' % start(ConnectProxy, proxy_setup('ann', 'secret')))
        ports.append('socks5=%d' % start(Socks5, proxy_setup('ann', 'secret')))
        ports.append('socks4=%d' % start(Socks4, proxy_setup('', '')))
        serve_until_input_closes(' '.join(ports))


if __name__ == '__main__':
    main()
