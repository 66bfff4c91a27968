// The page of Dichterliebe01's data in headless Chromium: it requests
// nothing and logs no error; seeking lights the bar area and the syllable
// that the timing names; a title made of markup stays text; a truncated
// file says so and keeps its beginning; an audio track plays and the
// keyboard lights the notes that sound. Skipped without Chromium.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {player, dataFolder, fixture, container, leaf, tagStr, ints, chunk} = require('./web_test_support');
const plain = require('./plain_chunks');
const {findChromium, Browser} = require('./chromium_pipe');

const chromium = findChromium();
const makePage = process.env.MAKE_WEB_PAGE;
const skip = !chromium ? 'SKIPPED: Chromium is not installed (apt-get install chromium)'
                       : !makePage || !fixture('packed') ? 'SKIPPED: no data files: run through run_web_tests.js'
                                                         : false;

let browser = null;
let folder = null;

test.before(() => {
  if (skip) return;
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tlvweb-pages-'));
  browser = Browser.launch(chromium);
});

test.after(async () => {
  if (browser) await browser.close();
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
});

// The page of a data file, made as the export makes it.
function page(name, data, title) {
  const file = path.join(folder, name + '.tlvweb');
  fs.writeFileSync(file, data);
  const out = path.join(folder, name + '.html');
  const result = spawnSync(makePage, [path.join(dataFolder, 'tlvweb_template.html'),
                                      path.join(dataFolder, 'tlvweb_script.js'), file, out, title, name]);
  assert.strictEqual(result.status, 0, String(result.stderr));
  return 'file://' + out;
}

function assertQuiet(tab, url) {
  assert.deepStrictEqual(tab.errors, []);
  assert.deepStrictEqual(tab.dialogs, []);
  assert.deepStrictEqual(tab.requests.filter((r) => r !== url && !r.startsWith('blob:')), []);
}

// Leaves of the plain file: (area, ms) pairs with a time of their own.
function timed(pairs) {
  return pairs.map(([area, ms], i) => ({area, ms, k: i}))
              .filter((p, i) => i + 1 < pairs.length && pairs[i + 1][1] > p.ms);
}

test('the score page follows seek', {skip, timeout: 60000}, async () => {
  const tree = plain.readPlain(fixture('plain'));
  const header = player.readScore(player.parseTlvWeb(fixture('packed')).tree).header;
  const url = page('packed', fixture('packed'), header.title);
  const tab = await browser.open(url);
  assert.strictEqual(await tab.evaluate('document.getElementById("tw-title").textContent'), header.title);

  const bars = plain.at(tree, 'Tlvweb', 'Synchro', 'Score', 'AreaTime', 'Time').map(plain.pair);
  const areas = plain.at(tree, 'Tlvweb', 'Graphics', 'Score', 'AreaList', 'Area');
  const views = plain.at(tree, 'Tlvweb', 'Graphics', 'Score').length;
  assert.ok(bars.length > 10);
  for (const bar of timed(bars)) {
    const shown = await tab.evaluate(`tlvweb.seek(${bar.ms});
        [tlvweb.currentArea, [...document.querySelectorAll('.tw-area-on')].map((e) => Number(e.dataset.area))]`);
    const named = bar.area >= 1 && bar.area <= areas.length / views;
    assert.deepStrictEqual(shown, [bar.area, named ? Array(views).fill(bar.area) : []], 'played bar ' + bar.k);
  }
  // The lit area lies where its frame says, in thousandths of the page width.
  const bar = timed(bars).find((b) => b.area >= 1 && plain.pair(areas[b.area - 1].children[1]).join() !== '0,0');
  const frame = Buffer.from(areas[bar.area - 1].children[1].body);
  const place = await tab.evaluate(`tlvweb.seek(${bar.ms});
      (() => { const a = document.querySelector('.tw-area-on').getBoundingClientRect();
               const p = document.querySelector('.tw-area-on').parentNode.getBoundingClientRect();
               return [(a.left - p.left) / p.width, (a.right - p.left) / p.width]; })()`);
  assert.ok(Math.abs(place[0] - frame.readInt32BE(0) / 1000) < 0.002, 'left ' + place[0]);
  assert.ok(Math.abs(place[1] - frame.readInt32BE(8) / 1000) < 0.002, 'right ' + place[1]);

  const syllables = plain.at(tree, 'Tlvweb', 'Synchro', 'Lyrics')[0].children
                         .find((c) => c.tag === 'AreaTime').children.map(plain.pair);
  const lyricAreas = plain.at(tree, 'Tlvweb', 'Graphics', 'Lyrics')[0].children
                          .find((c) => c.tag === 'AreaList').children;
  assert.ok(syllables.length > 20);
  for (const s of timed(syllables).filter((_, i) => i % 5 === 0)) {
    const shown = await tab.evaluate(`tlvweb.seek(${s.ms});
        [...document.querySelectorAll('.tw-lyrics')[0].querySelectorAll('.tw-syllable-on')]
            .map((e) => Number(e.dataset.area))`);
    assert.deepStrictEqual(shown, s.area >= 1 && s.area <= lyricAreas.length ? [s.area] : [], 'syllable ' + s.k);
  }
  assert.ok(await tab.evaluate('document.querySelector(".tw-lyrics-picture").naturalWidth > 0'),
            'the lyrics picture shows');
  const files = plain.at(tree, 'Tlvweb', 'FileList', 'File').length;
  assert.deepStrictEqual(await tab.evaluate('[...document.querySelectorAll(".tw-file")].map((a) => a.protocol)'),
                         Array(files).fill('blob:'));
  assertQuiet(tab, url);
});

test('a title made of markup shows as text; the page parameters apply', {skip, timeout: 60000}, async () => {
  const title = process.env.TLVWEB_HOSTILE_TITLE;
  const url = page('hostile', fixture('hostile'), title);
  const tab = await browser.open(url);
  const shown = await tab.evaluate(`[document.getElementById('tw-title').textContent, document.title,
      document.querySelectorAll('#tw-title *, img[src="x"]').length]`);
  assert.deepStrictEqual(shown, [title, title, 0]);
  // Its page parameters: the valid ones apply, the other keeps its default.
  const styles = await tab.evaluate(`[document.querySelector('.tw-page-box').style.width,
      getComputedStyle(document.querySelector('.tw-area')).backgroundColor,
      getComputedStyle(document.querySelector('.tw-syllable')).backgroundColor]`);
  assert.deepStrictEqual(styles, ['400px', 'rgb(0, 255, 0)', 'rgb(255, 153, 0)']);
  // The desktop picture (SVG) behind the page, the background (a JPEG made
  // PNG) behind each page, both from blob: addresses.
  const backgrounds = await tab.evaluate(`[document.body, document.querySelector('.tw-page-box')]
      .map((e) => getComputedStyle(e).backgroundImage.slice(0, 10))`);
  assert.deepStrictEqual(backgrounds, ['url("blob:', 'url("blob:']);
  assertQuiet(tab, url);
});

test('a truncated data file shows one line and what was read', {skip, timeout: 60000}, async () => {
  const data = fixture('packed');
  const url = page('truncated', data.subarray(0, Math.floor(data.length * 0.6)), 'Truncated');
  const tab = await browser.open(url);
  const shown = await tab.evaluate(`[document.getElementById('tw-error').textContent,
      document.getElementById('tw-title').textContent, typeof tlvweb.seek]`);
  assert.match(shown[0], /truncated/);
  assert.ok(!shown[0].includes('\n'));
  assert.notStrictEqual(shown[1], 'Truncated', 'the title comes from the header read before the cut');
  assert.strictEqual(shown[2], 'function');
  assertQuiet(tab, url);
});

test('an audio track plays and the keyboard lights the notes that sound', {skip, timeout: 60000}, async () => {
  const data = fixture('audio');
  const tree = plain.readPlain(data);
  const staff = plain.at(tree, 'Tlvweb', 'Synchro', 'Score', 'NoteList', 'Staff')[0];
  const notes = plain.notes(staff);
  const note = notes.filter((n) => n.start > 0).sort((a, b) => (b.end - b.start) - (a.end - a.start))[0];
  const url = page('audio', data, 'Audio');
  const tab = await browser.open(url);
  const from = note.start + 20;
  await tab.evaluate(`tlvweb.seek(${from}); tlvweb.play()`);
  await new Promise((resolve) => setTimeout(resolve, 700));
  const [time, audioTime, lit, colours] = await tab.evaluate(`tlvweb.pause();
      [tlvweb.time, document.querySelector('audio').currentTime * 1000,
       [...document.querySelectorAll('.tw-key-on')].map((e) => Number(e.dataset.pitch)).sort((a, b) => a - b),
       [...document.querySelectorAll('.tw-key-on')].map((e) => e.style.backgroundColor)]`);
  assert.ok(audioTime > from + 200, `the audio advanced from ${from} to ${audioTime}`);
  assert.ok(Math.abs(time - audioTime) < 50, 'the page follows the audio');
  const sounding = [...new Set(notes.filter((n) => n.start <= time && n.end > time).map((n) => n.pitch))]
                       .sort((a, b) => a - b);
  assert.ok(sounding.length > 0);
  assert.deepStrictEqual(lit, sounding);
  // The notes of this score have no colour of their own: the keyboard's.
  assert.deepStrictEqual(colours, Array(lit.length).fill('rgb(51, 153, 255)'));
  assertQuiet(tab, url);
});

// Web Audio replaced by a recorder of the clicks' pitches.
const CLICK_RECORDER = `window.clicks = [];
  window.AudioContext = function () {
    const node = () => ({connect() {}, gain: {setValueAtTime() {}, exponentialRampToValueAtTime() {}},
                         frequency: {}, start() {}, stop() {}});
    return {currentTime: 0, destination: {},
            createGain: node,
            createOscillator() { const o = node(); o.start = () => window.clicks.push(o.frequency.value); return o; }};
  };`;

test('a fretted staff lights its frets; the metronome clicks when the page asks', {skip, timeout: 60000}, async () => {
  const tagLong = (name, value) => {
    const n = Buffer.alloc(2);
    n.writeUInt16BE(name.length);
    return leaf('TagLong', Buffer.concat([n, Buffer.from(name), ints(value)]));
  };
  const note = (start, end, pitch, string, fret) =>
    leaf('Note', Buffer.concat([ints(start, end), Buffer.from([pitch, 100, 255, string, fret, 0, 0, 0, 0])]));
  const event = (ms, code) => chunk('Event', 0, Buffer.concat([ints(ms), Buffer.from([code])]), 10);
  const data = container('Tlvweb', tagStr('version', '0.0.3'),
      container('Header', tagStr('title', 'Frets'), tagStr('commands', 'autoplay=yes;metronome=on;'),
                tagLong('duration', 3000)),
      container('Synchro', container('Score', container('NoteList',
          container('Staff', tagStr('name', 'Guitar'), tagStr('strings', ' 40 45 50 55 59 64'),
                    tagStr('fingering', 'fretted'), tagLong('nbStrings', 6), tagLong('nbFrets', 19),
                    note(0, 2500, 45, 1, 0), note(0, 400, 52, 2, 2), note(400, 2500, 67, 5, 3)),
          container('Metronom', event(0, 2), event(500, 1), event(1000, 1), event(1500, 2), event(2000, 1))))));
  const url = page('frets', data, 'Frets');
  const tab = await browser.open(url, CLICK_RECORDER);
  await new Promise((resolve) => setTimeout(resolve, 1200));
  const [time, lit, clicks, cells] = await tab.evaluate(`tlvweb.pause();
      [tlvweb.time, [...document.querySelectorAll('.tw-fret.tw-key-on')].map((e) => e.dataset.string + '/' + e.dataset.fret),
       window.clicks, document.querySelectorAll('.tw-string')[0].children.length]`);
  assert.ok(time >= 500 && time < 2500, 'the page played on its own: ' + time);
  assert.deepStrictEqual(lit.sort(), ['1/0', '5/3']);
  assert.strictEqual(cells, 20, 'nineteen frets and the open string');
  // One click a beat up to the time played, the accented beats higher (a
  // frame late by more than a beat's click may skip that one).
  const beats = [1760, 1320, 1320, 1760, 1320].slice(0, 1 + Math.floor(time / 500));
  assert.ok(clicks.length >= 2 && clicks[0] === 1760, 'clicks ' + clicks);
  let next = 0;
  for (const pitch of clicks) {
    while (next < beats.length && beats[next] !== pitch) next++;
    assert.ok(next++ < beats.length, `clicks ${clicks} follow the beats ${beats}`);
  }
  assertQuiet(tab, url);
});
