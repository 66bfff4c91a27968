// Runs the web page tests: makes their data files once with
// `korvalin-engine web-data` from Dichterliebe01, then `node --test` over
// the test files of this folder, which find the files through the
// environment (TLVWEB_FIXTURES, KORVALIN_ENGINE, MAKE_WEB_PAGE,
// TLVWEB_DATA_FOLDER).
//
//     node run_web_tests.js KORVALIN_ENGINE MAKE_WEB_PAGE FIXTURES DATA_FOLDER
'use strict';
const {spawn, spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const HOSTILE_TITLE = '<img src=x onerror=alert(1)>';

// Option file of one data file; every switch the defaults turn on is set.
function setup(switches) {
  const all = {displayScore: 1, displayLyrics: 1, embedAllViews: 1, exportMp3: 0, exportOgg: 0, exportWav: 0,
               embedOriginal: 1, embedMXL: 0, embedXML: 0, embedMID: 1, embedTLV: 0, embedPDF: 0, seeKeyboard: 1,
               metronome: 1, compressData: 0, ...switches};
  const value = (v) => (typeof v === 'string' ? `"${v}"` : v);
  return '\nDebut \n' + Object.entries(all).map(([k, v]) => `${k} ${value(v)} \n`).join('') + 'Fin \n';
}

const FILES = [
  {name: 'plain', score: 'Dichterliebe01.mxl', switches: {compressData: 0}},
  {name: 'packed', score: 'Dichterliebe01.mxl', switches: {compressData: 1}},
  {name: 'audio', score: 'Dichterliebe01.mxl', switches: {compressData: 0, exportWav: 1, embedOriginal: 0, embedMID: 0}},
  // Page parameters, one of them not a colour, and background pictures.
  {name: 'hostile', score: 'hostile.xml',
   switches: {compressData: 1, commands: 'highlightColor=#00ff00;zoom=50;syllableColor=url(x);', isPictDesktop: 1,
              pictDesktopFileName: 'web/viewbox.svg', isPictBackground: 1, pictBackgroundFileName: 'web/backdrop.jpg'}},
];

function run(engine, home, score, file, fixtures) {
  const switches = {...file.switches};
  for (const key of ['pictDesktopFileName', 'pictBackgroundFileName']) {
    if (switches[key]) switches[key] = path.join(fixtures, switches[key]);
  }
  fs.writeFileSync(path.join(home, file.name + '.setup'), setup(switches));
  const environment = {...process.env, HOME: home};
  delete environment.XDG_CONFIG_HOME;
  return new Promise((resolve) => {
    const child = spawn(engine, ['web-data', score, path.join(home, file.name + '.tlvweb'), '--setup',
                                 path.join(home, file.name + '.setup')], {cwd: home, env: environment});
    let errors = '';
    child.stderr.on('data', (d) => { errors += d; });
    child.on('error', (error) => resolve({file, code: -1, errors: error.message}));
    child.on('close', (code) => resolve({file, code, errors}));
  });
}

async function makeFixtures(engine, fixtures, folder) {
  const mxl = path.join(fixtures, 'musicxml', 'Dichterliebe01.mxl');
  // The score with a title that is markup.
  const xml = spawnSync('/usr/bin/python3', ['-c', 'import sys, zipfile; sys.stdout.buffer.write(' +
                        'zipfile.ZipFile(sys.argv[1]).read("Dichterliebe01.xml"))', mxl]);
  if (xml.status !== 0) throw new Error('cannot read ' + mxl);
  const markup = HOSTILE_TITLE.replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const hostile = xml.stdout.toString('utf8').replace(/<work-title>[^<]*/, '<work-title>' + markup)
                     .replace(/<movement-title>[^<]*/, '<movement-title>' + markup);
  fs.writeFileSync(path.join(folder, 'hostile.xml'), hostile);
  const scores = {'Dichterliebe01.mxl': mxl, 'hostile.xml': path.join(folder, 'hostile.xml')};
  const results = await Promise.all(FILES.map((file) => run(engine, folder, scores[file.score], file, fixtures)));
  for (const r of results) {
    if (r.code !== 0) throw new Error(`web-data ${r.file.name}: exit ${r.code}: ${r.errors}`);
  }
}

async function main() {
  const [engine, makePage, fixtures, dataFolder] = process.argv.slice(2).map((a) => path.resolve(a));
  if (!dataFolder) {
    console.error('usage: node run_web_tests.js KORVALIN_ENGINE MAKE_WEB_PAGE FIXTURES DATA_FOLDER');
    return 2;
  }
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tlvweb-'));
  try {
    await makeFixtures(engine, fixtures, folder);
    const tests = fs.readdirSync(__dirname).filter((f) => f.endsWith('.test.js')).sort()
                    .map((f) => path.join(__dirname, f));
    const result = spawnSync(process.execPath, ['--test', ...tests], {
      stdio: 'inherit',
      env: {...process.env, TLVWEB_FIXTURES: folder, KORVALIN_ENGINE: engine, MAKE_WEB_PAGE: makePage,
            TLVWEB_DATA_FOLDER: dataFolder, TLVWEB_HOSTILE_TITLE: HOSTILE_TITLE},
    });
    return result.status === null ? 1 : result.status;
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

main().then((code) => { process.exitCode = code; }, (error) => {
  console.error(error.message);
  process.exitCode = 1;
});
