#!/usr/bin/env python3
"""The score-sharing client against a sharing server of its own on
127.0.0.1 over HTTPS: korvalin-net share-search lists the server's results
by relevance; the program's server mode (korvalin -brandel 0) fetches a job,
converts it and posts its name, "/" and a package that a reader written
from the package format parses, with one staff entry per staff of the
job's MusicXML (a voice of a staff being a staff of its own in the
engine); hostile job names write nothing outside the job folder.
korvalin-net share-package and thumbnail on real material.

    share_server_test.py KORVALIN_NET KORVALIN FIXTURES

Skipped (77) without openssl.
"""
import glob
import math
import os
import shutil
import socketserver
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import net_servers  # noqa: E402

NET = KORVALIN = FIXTURES = None
TOP = None
PORT = None
SERVER = None
JOB_PDF = 'lilypond-FaurReveSample.pdf'

RESULTS = (b'#OK 3\n'
           b'11|40|scores.example/a/Middle.pdf|scores.example/a/|Middle.pdf|0|1000|Middle|1700000000|60|500|3|100\n'
           b'12|95|scores.example/b/Best.mid|scores.example/b/|Best.mid|0|5|Best|1700000000|60|500|3|100\n'
           b'13|10|scores.example/c/Last.xml|scores.example/c/|Last.xml|0|26|Last|1700000000|60|500|3|100\n')


class Sharing(socketserver.BaseRequestHandler):
    """/SCENARIO/cgi-bin/brandel/{search.pl?,getfile.pl,putfile.pl}: the
    search answers RESULTS; getfile answers the scenario's next job (an empty
    answer when none is left); putfile keeps the package and accepts it."""

    def handle(self):
        try:
            conn = self.server.context.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            head, body = net_servers.read_head(conn)
            length = 0
            for line in head.split(b'\r\n')[1:]:
                name, _, value = line.partition(b':')
                if name.strip().lower() == b'content-length':
                    length = int(value.strip())
            while len(body) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                body += chunk
            path = head.split(b'\r\n')[0].split(b' ')[1].decode('latin-1')
            scenario, _, script = path.lstrip('/').partition('/')
            state = self.server.state
            with state['lock']:
                state['requests'].append((scenario, script, body))
                if script.startswith('cgi-bin/brandel/search.pl?'):
                    reply = RESULTS
                elif script == 'cgi-bin/brandel/getfile.pl':
                    jobs = state['jobs'].get(scenario, [])
                    reply = jobs.pop(0) if jobs else b''
                elif script == 'cgi-bin/brandel/putfile.pl':
                    state['uploads'].append((scenario, body))
                    reply = b'#00 OK'
                else:
                    reply = None
            conn.sendall(net_servers.answer(reply) if reply is not None else
                         net_servers.answer(b'no such script', '404 Not Found'))
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass


def setUpModule():
    global TOP, PORT, SERVER
    if not shutil.which('openssl'):
        raise unittest.SkipTest('no openssl')
    TOP = tempfile.mkdtemp(prefix='korvalin-share-')
    certs = os.path.join(TOP, 'certs')
    net_servers.make_certs(certs)
    setup = net_servers.https_setup(os.path.join(certs, 'server.pem'), os.path.join(certs, 'server.key'))
    SERVER = net_servers.Server(('127.0.0.1', 0), Sharing)
    setup(SERVER)
    SERVER.state = {'lock': threading.Lock(), 'requests': [], 'jobs': {}, 'uploads': []}
    threading.Thread(target=SERVER.serve_forever, daemon=True).start()
    PORT = SERVER.server_address[1]


def tearDownModule():
    if SERVER:
        SERVER.shutdown()
    if TOP:
        shutil.rmtree(TOP, ignore_errors=True)


def base(scenario):
    return 'https://127.0.0.1:%d/%s' % (PORT, scenario)


def requests(scenario):
    with SERVER.state['lock']:
        return [(script, body) for s, script, body in SERVER.state['requests'] if s == scenario]


def uploads(scenario):
    with SERVER.state['lock']:
        return [body for s, body in SERVER.state['uploads'] if s == scenario]


def home(name):
    """A home of its own, its settings folder and the environment."""
    top = os.path.join(TOP, name)
    config = os.path.join(top, 'home', '.config')
    settings = os.path.join(config, 'VEMOPREF', 'Talvex', 'Korvalin')
    os.makedirs(settings)
    os.makedirs(os.path.join(top, 'tmp'))
    run = os.path.join(top, 'run')
    os.makedirs(run, mode=0o700)
    env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'https_proxy', 'HTTPS_PROXY')}
    env.update(HOME=os.path.join(top, 'home'), XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=run,
               TMPDIR=os.path.join(top, 'tmp'), KORVALIN_CA_FILE=os.path.join(TOP, 'certs', 'ca.pem'),
               KORVALIN_NET_TIMEOUT='30')
    return top, settings, env


def all_files(folder):
    found = set()
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


# ---- The package, read from its format ----

def read_package(data):
    """The package as a dict: signature, version, source kind, the chunks
    in order, the staff entries of 'Stav'; raises on anything malformed."""
    at = 0

    def take(n):
        nonlocal at
        if at + n > len(data):
            raise ValueError('the package ends at %d, %d bytes wanted' % (at, n))
        piece = data[at:at + n]
        at += n
        return piece

    package = {'signature': take(4), 'version': struct.unpack('>I', take(4))[0],
               'kind': struct.unpack('>H', take(2))[0], 'chunks': []}
    while True:
        tag = take(4)
        if tag == b'musl':
            break
        length = struct.unpack('>I', take(4))[0]
        package['chunks'].append((tag.decode('latin-1'), take(length)))
    if at != len(data):
        raise ValueError('%d bytes after the end mark' % (len(data) - at))
    chunks = dict(package['chunks'])
    stav = chunks['Stav']
    count = struct.unpack('>H', stav[:2])[0]
    entries, entry, at2 = [], [], 2
    while at2 < len(stav):
        tag = stav[at2:at2 + 4].decode('latin-1')
        length = struct.unpack('>I', stav[at2 + 4:at2 + 8])[0]
        entry.append((tag, stav[at2 + 8:at2 + 8 + length]))
        if at2 + 8 + length > len(stav):
            raise ValueError('a staff chunk runs past its entry')
        at2 += 8 + length
        if tag == 'Send':
            entries.append(dict(entry))
            entry = []
    if entry or len(entries) != count:
        raise ValueError('%d staff entries for the count %d' % (len(entries), count))
    package['staves'] = entries
    return package


def string_at(data, at=0):
    n = struct.unpack('>I', data[at:at + 4])[0]
    return data[at + 4:at + 4 + n], at + 4 + n


def musicxml_root(path):
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as z:
            name = next(n for n in z.namelist() if n.endswith(('.xml', '.musicxml')) and 'META-INF' not in n)
            text = z.read(name)
    else:
        with open(path, 'rb') as f:
            text = f.read()
    return ET.fromstring(text)


def musicxml_voices(path):
    """The staves of a MusicXML file, compressed or not, counted as the
    engine keeps them: one for every voice of a staff that has notes."""
    voices = set()
    for number, part in enumerate(musicxml_root(path).iter('part')):
        for note in part.iter('note'):
            voices.add((number, note.findtext('staff', '1'), note.findtext('voice', '1')))
    return len(voices)


def read_logs(settings):
    text = ''
    for path in glob.glob(os.path.join(settings, '*-log.txt')):
        with open(path, errors='replace') as f:
            text += f.read()
    return text


def run_server_mode(env, timeout=240):
    return subprocess.run([KORVALIN, '-brandel', '0'], env=env, capture_output=True, timeout=timeout)

# ---- Pictures, read with zlib alone ----

def read_png(path):
    """Width, height and rows of (red, green, blue) tuples of an 8-bit
    non-interlaced PNG (grey, RGB or RGBA)."""
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    at, idat, head = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            head = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = head
    assert depth == 8 and interlace == 0 and colour in (0, 2, 6), head
    channels = {0: 1, 2: 3, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        rows.append([tuple(line[x * channels:x * channels + 3]) if channels >= 3 else (line[x],) * 3
                     for x in range(width)])
    return width, height, rows


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def thumbnail_levels(width, height, rows):
    """The thumbnail's size and levels, as the package format describes
    them, in single-precision box edges."""
    wide, high = f32(width / 220), f32(height / 220)
    if wide > high:
        columns, count = 220, int(f32(height / wide))
    else:
        count, columns = 220, int(f32(width / high))
    columns, count = max(columns, 1), max(count, 1)
    fx, fy = f32(width / columns), f32(height / count)
    grey = [[(p[0] + p[1] + p[2]) / 3.0 for p in row] for row in rows]
    levels = []
    for i in range(count):
        top, bottom = f32(f32(i - f32(0.1)) * fy), f32((i + 1) * fy)
        for j in range(columns):
            left, right = f32(f32(j - f32(0.1)) * fx), f32((j + 1) * fx)
            total = weight = 0.0
            y = math.floor(top)
            while y < bottom:
                h = min(y + 1, bottom) - max(y, top)
                if h > 0:
                    x = math.floor(left)
                    while x < right:
                        w = min(x + 1, right) - max(x, left)
                        if w > 0:
                            inside = 0 <= x < width and 0 <= y < height
                            total += w * h * (grey[y][x] if inside else 255.0)
                            weight += w * h
                        x += 1
                y += 1
            m = total / (weight * 256.0) if weight > 0 else total
            levels.append(min(max(int(16.0 * m * m), 0), 15))
    return columns, count, levels


class Search(unittest.TestCase):
    def test_results_are_listed_by_relevance_with_the_status(self):
        _, _, env = home('search')
        done = subprocess.run([NET, '--server', base('search'), 'share-search', 'faure', 'reve&s=x'],
                              env=env, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().splitlines()
        self.assertEqual([line.split('\t')[:2] for line in lines[:3]], [['12', '95'], ['11', '40'], ['13', '10']])
        self.assertEqual(lines[0].split('\t')[2:], ['Best', 'Best.mid', 'scores.example/b/Best.mid'])
        self.assertEqual(len(lines), 4)
        self.assertIn('3', lines[3])
        script, _ = requests('search')[-1]
        query = urllib.parse.parse_qs(script.partition('?')[2], keep_blank_values=True)
        self.assertEqual(query['w'], ['faure reve&s=x '])
        self.assertEqual(query['s'], ['pe-'])
        self.assertEqual(sorted(query), sorted(['w', 's', 'p', 't', 'textoutput', 'prog', 'vers']))

    def test_other_orders_and_bad_options(self):
        _, _, env = home('search-orders')
        done = subprocess.run([NET, '--server', base('orders'), 'share-search', 'x', '--sort', '2'],
                              env=env, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([line.split('\t')[2] for line in done.stdout.decode().splitlines()[:3]],
                         ['Best', 'Last', 'Middle'])
        for bad in (['share-search'], ['share-search', 'x', '--sort', '9'], ['share-search', 'x', '--sort']):
            done = subprocess.run([NET, *bad], env=env, capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 1, bad)
            self.assertIn(b'usage', done.stderr)
        done = subprocess.run([NET, '--server', 'https://127.0.0.1:1/none', 'share-search', 'x'], env=env,
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.startswith(b"korvalin-net: Can't connect"), done.stderr)


class ServerMode(unittest.TestCase):
    def start(self, name, jobs):
        top, settings, env = home(name)
        with open(os.path.join(settings, 'Preferences.cfg'), 'w') as f:
            f.write('DebutConfig\nBrandelToken "t0k3n"\nFinConfig\n')
        with open(os.path.join(settings, 'Internet.cfg'), 'w') as f:
            f.write('DebutInternet\nSharingServer "%s"\nFinInternet\n' % base(name))
        with SERVER.state['lock']:
            SERVER.state['jobs'][name] = list(jobs)
        return top, settings, env

    def test_a_job_is_fetched_converted_and_posted_as_a_package(self):
        with open(os.path.join(FIXTURES, 'pdf', JOB_PDF), 'rb') as f:
            pdf = f.read()
        # After the real job, one whose name is refused: a job that cannot be
        # stored is what ends the mode (an empty queue would only wait a minute).
        top, settings, env = self.start('job', [JOB_PDF.encode() + b'/' + pdf, b'.bashrc/x'])
        done = run_server_mode(env)
        logs = read_logs(settings)
        self.assertIn('Processing : 1 - ' + JOB_PDF, logs)
        fetched = [body for script, body in requests('job') if script.endswith('getfile.pl')]
        self.assertEqual(fetched, [b'p=KRV', b'p=KRV'])
        self.assertIn('Brandel : Server error.', logs, done.stderr)
        self.assertNotIn('Brandel : No file to process', logs)
        posted = uploads('job')
        self.assertEqual(len(posted), 1, logs)
        name, slash, data = posted[0].partition(b'/')
        self.assertEqual((name, slash), (JOB_PDF.encode(), b'/'))
        package = read_package(data)
        self.assertEqual((package['signature'], package['version'], package['kind']), (b'musl', 256, 1000))
        tags = [tag for tag, _ in package['chunks']]
        self.assertEqual(tags, ['Fnam', 'IAbc', 'Finf', 'Fobj', 'Dure', 'Pict', 'Stav', 'Qual'])
        chunks = dict(package['chunks'])
        self.assertEqual(string_at(chunks['Fnam'])[0], JOB_PDF.encode())
        self.assertGreater(struct.unpack('>H', chunks['Dure'])[0], 10)
        rows, columns = struct.unpack('<HH', chunks['Pict'][:4])
        self.assertEqual(max(rows, columns), 220)
        self.assertLessEqual(struct.unpack('>H', chunks['Qual'])[0], 1000)

        # The job's own MusicXML, as the command-line job writes it.
        work = os.path.join(top, 'convert')
        os.makedirs(work)
        shutil.copy(os.path.join(FIXTURES, 'pdf', JOB_PDF), work)
        job = subprocess.run([KORVALIN, '-c', '-format', 'XML', JOB_PDF], cwd=work, env=env,
                             capture_output=True, timeout=240)
        self.assertEqual(job.returncode, 0, job.stderr)
        written = [p for p in glob.glob(os.path.join(work, '*')) if p.lower().endswith(('.xml', '.mxl', '.musicxml'))]
        self.assertEqual(len(written), 1, os.listdir(work))
        staves = musicxml_voices(written[0])
        self.assertEqual(len(package['staves']), staves)
        indexes = [struct.unpack('>H', s['Sind'])[0] for s in package['staves']]
        self.assertEqual(indexes, sorted(set(indexes)), "staves in the score's order, each once")
        for entry in package['staves']:
            pairs = struct.unpack('>I', entry['Symb'][:4])[0]
            self.assertEqual(len(entry['Symb']), 4 + 2 * pairs)
            self.assertGreater(pairs, 0)
        self.assertEqual([p for p in all_files(top) if 'brandel-' in p], [], 'the job folder is removed')

    def until_refused(self, name, jobs):
        """Runs the server mode on the jobs, the last of which is refused, until
        the refusal ends it; the files the run left under its home."""
        top, settings, env = self.start(name, jobs)
        before = all_files(top)
        done = run_server_mode(env, timeout=120)
        logs = read_logs(settings)
        self.assertIn('Brandel : Server error.', logs, done.stderr)
        self.assertNotIn('Brandel : No file to process', logs)
        return top, all_files(top) - before

    def test_hostile_job_names_write_nothing_outside_the_job_folder(self):
        climbing = b'%2e%2e%2f%2e%2e%2fx.pdf/not a pdf'
        for name, jobs in (('climbing', [climbing, b'../../x.pdf/not a pdf']), ('dotfile', [b'.bashrc/echo owned'])):
            top, new = self.until_refused(name, jobs)
            self.assertEqual([p for p in new if os.path.basename(p) in ('x.pdf', '.._.._x.pdf', '.bashrc')], [],
                             name)
            for folder in (TOP, top, os.path.join(top, 'home'), os.path.join(top, 'tmp')):
                for stray in ('x.pdf', '.bashrc'):
                    self.assertFalse(os.path.exists(os.path.join(folder, stray)), (name, folder, stray))
            self.assertEqual(uploads(name), [], 'nothing converted, nothing posted')


class Tools(unittest.TestCase):
    def test_share_package_of_a_score_parses_with_a_staff_entry_per_staff(self):
        _, _, env = home('package')
        for name in ('BWV_0773.xml', 'FaurReveSample.mxl'):
            path = os.path.join(FIXTURES, 'musicxml', name)
            out = os.path.join(TOP, name + '.pkg')
            done = subprocess.run([NET, 'share-package', path, out], env=env, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(out, 'rb') as f:
                package = read_package(f.read())
            self.assertEqual(len(package['staves']), musicxml_voices(path), name)
            self.assertEqual(string_at(dict(package['chunks'])['Fnam'])[0], name.encode())
            done = subprocess.run([NET, 'share-package', path, out], env=env, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 1, 'an existing file is left as it is')
        bad = os.path.join(TOP, 'bad.xml')
        with open(bad, 'wb') as f:
            f.write(b'<score-partwise><part')
        done = subprocess.run([NET, 'share-package', bad, os.path.join(TOP, 'bad.pkg')], env=env,
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 1)
        self.assertFalse(os.path.exists(os.path.join(TOP, 'bad.pkg')))

    def test_thumbnail_of_a_page_against_the_format(self):
        _, _, env = home('thumbnail')
        page = os.path.join(TOP, 'page')
        pictures = [os.path.join(FIXTURES, 'images', 'magick_rgba.png')]
        if shutil.which('pdftoppm'):
            subprocess.run(['pdftoppm', '-r', '30', '-png', '-f', '1', '-l', '1', '-singlefile',
                            os.path.join(FIXTURES, 'pdf', JOB_PDF), page], check=True)
            pictures.append(page + '.png')
        for number, picture in enumerate(pictures):
            out = os.path.join(TOP, 'thumb%d.png' % number)
            done = subprocess.run([NET, 'thumbnail', picture, out], env=env, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            columns, count, levels = thumbnail_levels(*read_png(picture))
            self.assertEqual(list(map(int, done.stdout.split()))[:2], [columns, count], picture)
            width, height, rows = read_png(out)
            self.assertEqual((width, height), (columns, count))
            got = [row[x][0] for row in rows for x in range(width)]
            self.assertEqual(got, [17 * level for level in levels], picture)
            self.assertTrue(all(p[0] == p[1] == p[2] for row in rows for p in row))
            self.assertLess(int(done.stdout.split()[2]), columns * count // 2, 'about 4 bits a pixel or less')
        text = os.path.join(TOP, 'not.png')
        with open(text, 'w') as f:
            f.write('not a picture')
        for bad in ([text, os.path.join(TOP, 'no.png')], [pictures[0], out]):
            done = subprocess.run([NET, 'thumbnail', *bad], env=env, capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 1, bad)
        self.assertFalse(os.path.exists(os.path.join(TOP, 'no.png')))


if __name__ == '__main__':
    NET, KORVALIN, FIXTURES = sys.argv[1:4]
    del sys.argv[1:4]
    if not shutil.which('openssl'):
        print('skipped: no openssl')
        sys.exit(77)
    unittest.main()
