#!/usr/bin/env python3
"""korvalin-net against local servers (tests/net/net_servers.py): bodies
through the program's client, directly and through the proxies, refused
certificates, failures that write no file, and bad input; the update check
and the support e-mail as the program runs them; then a command-line job
traced for connections.

    korvalin_net_test.py KORVALIN_NET KORVALIN FIXTURES

The job check is skipped (77 when it is all that could run) without strace.
"""
import email
import email.policy
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import net_servers  # noqa: E402

NET = KORVALIN = FIXTURES = None
SERVERS = None
PORTS = {}
TOP = None
ENV = None


def setUpModule():
    global SERVERS, TOP, ENV
    TOP = tempfile.mkdtemp(prefix='korvalin-net-')
    SERVERS = subprocess.Popen([sys.executable, os.path.join(HERE, 'net_servers.py'), 'all',
                                os.path.join(TOP, 'certs')], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    line = SERVERS.stdout.readline().decode()
    PORTS.update((name, int(port)) for name, port in (word.split('=') for word in line.split()))
    ENV = dict(os.environ, KORVALIN_CA_FILE=os.path.join(TOP, 'certs', 'ca.pem'), KORVALIN_NET_TIMEOUT='2',
               HOME=os.path.join(TOP, 'home'), XDG_CONFIG_HOME=os.path.join(TOP, 'home', '.config'))
    for name in ('https_proxy', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY'):
        ENV.pop(name, None)


def tearDownModule():
    if SERVERS:
        SERVERS.stdin.close()
        SERVERS.wait(timeout=10)
    shutil.rmtree(TOP, ignore_errors=True)


def url(path, server='server'):
    return 'https://127.0.0.1:%d/%s' % (PORTS[server], path)


def net(*args, timeout=60, env=None):
    return subprocess.run([NET, *args], env=env or ENV, capture_output=True, timeout=timeout)


def net_patient(*args):
    """korvalin-net with the layer's usual time-outs, for exchanges that
    must succeed on a busy machine."""
    return net(*args, timeout=120, env=dict(ENV, KORVALIN_NET_TIMEOUT='30'))


PROXIES = {
    'direct': [],
    'http': ['--proxy', '1', '127.0.0.1:%(connect-proxy)d', 'ann:secret'],
    'socks5': ['--proxy', '3', '127.0.0.1:%(socks5)d', 'ann:secret'],
}


def proxy(kind, password='secret'):
    return [word.replace('secret', password) % PORTS for word in PROXIES[kind]]


class Bodies(unittest.TestCase):
    def test_bodies_arrive_whole_directly_and_through_the_proxies(self):
        for kind in PROXIES:
            for size in (1, 64 << 10, 5 << 20):
                with self.subTest(kind=kind, size=size):
                    # Standard output once; through the proxies into files.
                    if kind == 'direct':
                        done = net('get', url('bytes/%d' % size))
                        self.assertEqual(done.returncode, 0, done.stderr)
                        self.assertTrue(done.stdout == net_servers.pattern(size), 'the body differs')
                    target = os.path.join(TOP, '%s-%d.bin' % (kind, size))
                    done = net(*proxy(kind), 'get', url('bytes/%d' % size), '--to', target)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    expected = os.path.join(TOP, 'expected.bin')
                    with open(expected, 'wb') as f:
                        f.write(net_servers.pattern(size))
                    self.assertEqual(subprocess.run(['cmp', expected, target]).returncode, 0)

    def test_post_prints_the_servers_answer(self):
        posted = os.path.join(TOP, 'posted.bin')
        with open(posted, 'wb') as f:
            f.write(net_servers.pattern(100000))
        done = net('post', url('echo'), posted)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout == net_servers.pattern(100000))

    def test_a_cookie_goes_out_as_its_own_line(self):
        done = net('--cookie', 'a=1;b=2', 'get', url('echo/x'))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b'\r\nCookie: a=1;b=2\r\n', done.stdout)


class Refusals(unittest.TestCase):
    def failed(self, done, pattern):
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b'')
        self.assertRegex(done.stderr.decode(), pattern)

    def test_certificates_for_another_name_expired_or_of_an_unknown_ca_are_refused(self):
        for server in ('wrongname', 'expired', 'unknown'):
            with self.subTest(server=server):
                self.failed(net('get', url('bytes/10', server)), r"certificate was refused\. \(.+\)")

    def test_failed_answers_write_no_file(self):
        for path, pattern in (('status/404', 'status 404'), ('short', r'incomplete \(500 of 1000'),
                              ('silent-after-headers', 'did not answer in time'),
                              ('huge', 'too large'), ('long-header', 'too large')):
            with self.subTest(path=path):
                target = os.path.join(TOP, 'never.bin')
                start = time.monotonic()
                done = net('get', url(path), '--to', target)
                self.failed(done, pattern)
                self.assertLess(time.monotonic() - start, 40)
                self.assertFalse(os.path.exists(target))
                self.assertEqual([n for n in os.listdir(TOP) if n.startswith('never')], [])
                # The same text on standard output.
                self.failed(net('get', url(path)), pattern)

    def test_a_proxy_that_refuses_says_so_and_shows_no_password(self):
        for kind in ('http', 'socks5'):
            with self.subTest(kind=kind):
                done = net(*proxy(kind, 'wrongpassword'), 'get', url('bytes/10'))
                self.failed(done, 'The proxy refused the connection')
                self.assertNotIn(b'wrongpassword', done.stderr)

    def test_bad_input_gives_a_message_and_one(self):
        for args in (['get', 'http://127.0.0.1:%d/bytes/1' % PORTS['server']],
                     ['get'], ['fetch', url('x')], ['--proxy', '7', 'h:1', 'get', url('x')],
                     ['--proxy', '1', 'nohostport', 'get', url('x')], ['--bogus', 'get', url('x')],
                     ['post', url('echo'), os.path.join(TOP, 'missing.bin')],
                     ['get', 'https://127.0.0.1:%d/bytes/1' % PORTS['server'] + '\r\nX: y']):
            with self.subTest(args=args):
                done = net(*args)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertNotEqual(done.stderr, b'')


def base(folder):
    return ['--server', 'https://127.0.0.1:%d/%s' % (PORTS['server'], folder)]


def updates_folder():
    return os.path.join(ENV['HOME'], '.config', 'VEMOPREF', 'Talvex', 'Updates', 'KRVP1.0.0')


def request_log():
    with open(os.path.join(TOP, 'certs', 'requests.log'), 'rb') as f:
        return f.read()


def tree(folder):
    return sorted((os.path.relpath(os.path.join(d, n), folder), os.path.getsize(os.path.join(d, n)))
                  for d, _, names in os.walk(folder) for n in names)


class UpdateCheck(unittest.TestCase):
    def test_the_servers_version_against_the_programs(self):
        for scenario, expected in (('vers-99.0.0', r'newer 99\.0\.0 1\.0\.0 Build \w+\n'),
                                   ('vers-0.0.1', r'current 1\.0\.0 Build \w+\n')):
            with self.subTest(scenario=scenario):
                start = len(request_log()) if os.path.exists(os.path.join(TOP, 'certs', 'requests.log')) else 0
                done = net_patient(*base('update/' + scenario), 'update-check')
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertRegex(done.stdout.decode(), '^' + expected + '$')
                head = request_log()[start:].decode()
                self.assertRegex(head, r'getvers\.pl\?prod=KRVP&vers=1\.0\.0\+Build\+\w+&lang=[01] ')
                self.assertRegex(head, r'\r\nCookie: id=[0-9a-f]{16}\r\n')
                self.assertNotIn('me=', head)

    def test_data_files_answered_land_in_the_updates_folder(self):
        data = os.path.join(TOP, 'data-files')
        os.makedirs(os.path.join(data, 'sub'), exist_ok=True)
        for name in ('newA.txt', 'old.txt', os.path.join('sub', 'newC.txt')):
            with open(os.path.join(data, name), 'w') as f:
                f.write('installed')
        before = tree(data)
        done = net_patient(*base('update/files'), 'update-check', '--data', data)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().splitlines()
        self.assertRegex(lines[0], '^current ')
        self.assertEqual(sorted(lines[1:]), ['updated ' + os.path.join(updates_folder(), n)
                                             for n in ('newA.txt', 'newC.txt')])
        for name in ('newA.txt', 'newC.txt'):
            with open(os.path.join(updates_folder(), name), 'rb') as f:
                self.assertEqual(f.read(), b'updated ' + name.encode())
        # An empty answer changes nothing, and the installed files stay.
        self.assertFalse(os.path.exists(os.path.join(updates_folder(), 'old.txt')))
        self.assertEqual(tree(data), before)

    def test_bad_answers_are_cut_or_refused_with_a_message(self):
        data = os.path.join(TOP, 'data-big')
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, 'big.dat'), 'w') as f:
            f.write('installed')
        for scenario, code, pattern in (('huge', 1, 'too large'), ('cookies', 1, 'too large'),
                                        ('longvers', 0, '^$'), ('bigfile', 1, 'not updated: big.dat')):
            with self.subTest(scenario=scenario):
                home_before = tree(ENV['HOME'])
                done = net_patient(*base('update/' + scenario), 'update-check', '--data', data)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertRegex(done.stderr.decode(), pattern)
                if scenario == 'longvers':
                    self.assertEqual(done.stdout.decode().split()[:2], ['newer', '9' * 255])
                self.assertFalse(os.path.exists(os.path.join(updates_folder(), 'big.dat')))
                self.assertEqual([t for t in tree(ENV['HOME']) if t not in home_before
                                  and not t[0].endswith('LastUpdateCheck.txt')], [])

    def test_a_server_message_is_shown_and_its_quit_ends_the_check(self):
        done = net_patient(*base('update/quit'), 'update-check')
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stderr.decode(), 'two words(.|\n)*asked the program to quit')
        self.assertEqual(done.stdout, b'')

    def test_bad_options_give_a_message_and_one(self):
        body = os.path.join(TOP, 'body.txt')
        with open(body, 'w') as f:
            f.write('text')
        for args in (['update-check', '--data', os.path.join(TOP, 'no-such-folder')],
                     ['update-check', 'extra'],
                     ['mail', '--subject', 's', '--body', body],
                     ['mail', '--from', 'a@b\r\nBcc: x@y', '--subject', 's', '--body', body],
                     ['mail', '--from', 'a@b', '--subject', 's', '--body', os.path.join(TOP, 'missing.txt')],
                     ['mail', '--from', 'a@b', '--subject', 's', '--body', body, '--attach',
                      os.path.join(TOP, 'missing.bin')]):
            with self.subTest(args=args):
                done = net_patient(*base('mail/ok'), *args)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertNotEqual(done.stderr, b'')


class Mail(unittest.TestCase):
    SUBJECT = 'x _=\u00e9 help'
    BODY = 'Bonjour,\nthe page turns \u00e0 l\u2019envers.\n'

    def send(self, folder, *extra):
        body = os.path.join(TOP, 'mail-body.txt')
        with open(body, 'w', encoding='utf-8') as f:
            f.write(self.BODY)
        self.attachment = os.path.join(FIXTURES, 'midi', 'faust-daisy.mid')
        return net_patient(*base(folder), 'mail', '--from', 'ann@example.org', '--subject', self.SUBJECT, '--body', body,
                   '--attach', self.attachment, *extra)

    def check_message(self, raw):
        message = email.message_from_bytes(raw, policy=email.policy.default)
        self.assertEqual(message['From'].addresses[0].addr_spec, 'ann@example.org')
        self.assertEqual(str(message['Subject']), self.SUBJECT)
        text = message.get_body(('plain',))
        self.assertEqual(text.get_content_charset(), 'utf-8')
        content = text.get_content()
        self.assertIn('the page turns \u00e0 l\u2019envers.', content)
        self.assertIn('!!INFO_BEGIN', content)
        self.assertNotIn(ENV['HOME'], content)
        attachments = list(message.iter_attachments())
        self.assertEqual(len(attachments), 1)
        self.assertEqual(attachments[0].get_filename(), 'faust-daisy.mid')
        received = os.path.join(TOP, 'received.mid')
        with open(received, 'wb') as f:
            f.write(attachments[0].get_payload(decode=True))
        self.assertEqual(subprocess.run(['cmp', self.attachment, received]).returncode, 0)

    def test_the_posted_message_parses_with_its_parts(self):
        done = self.send('mail/ok')
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(TOP, 'certs', 'mail.eml'), 'rb') as f:
            self.check_message(f.read())

    def test_print_shows_the_message_and_sends_nothing(self):
        log = os.path.join(TOP, 'certs', 'requests.log')
        start = len(request_log()) if os.path.exists(log) else 0
        done = self.send('mail/ok', '--print')
        self.assertEqual(done.returncode, 0, done.stderr)
        self.check_message(done.stdout)
        self.assertNotIn(b'mailer.pl', request_log()[start:] if os.path.exists(log) else b'')

    def test_a_refusal_shows_the_servers_words(self):
        done = self.send('mail/bad')
        self.assertEqual(done.returncode, 1)
        self.assertIn(b'#12 bad', done.stderr)
        self.assertNotIn(b'more', done.stderr)


class JobHasNoNetwork(unittest.TestCase):
    def test_a_command_line_job_connects_to_no_internet_address(self):
        if not shutil.which('strace'):
            self.skipTest('strace is missing')
        work = os.path.join(TOP, 'job')
        os.makedirs(work)
        shutil.copyfile(os.path.join(FIXTURES, 'pdf', 'abcm2ps-twinkle.pdf'), os.path.join(work, 'x.pdf'))
        trace = os.path.join(TOP, 'connect.trace')
        # The leak checker cannot run under a tracer: it is left out of this
        # run only (a sanitizer build's other tests keep it).
        env = dict(ENV or os.environ)
        env['ASAN_OPTIONS'] = ':'.join(filter(None, [env.get('ASAN_OPTIONS', ''), 'detect_leaks=0']))
        done = subprocess.run(['strace', '-f', '-qq', '-o', trace, '-e', 'trace=connect', KORVALIN, '-c',
                               '-format', 'XML', 'x.pdf'], cwd=work, env=env, capture_output=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.isfile(os.path.join(work, 'x.xml')))
        with open(trace) as f:
            connects = [line for line in f if 'connect(' in line]
        internet = [line for line in connects if re.search(r'AF_INET6?\b', line)]
        self.assertEqual(internet, [])


if __name__ == '__main__':
    NET, KORVALIN, FIXTURES = (os.path.abspath(a) for a in sys.argv[1:4])
    del sys.argv[1:4]
    unittest.main(verbosity=1)
