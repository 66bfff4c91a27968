// The player's reader of the chunk tree: leaf and container layouts, packed
// containers against the plain file of the same score, and broken files
// that give a message and keep what was read before them.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {player, scriptPath, fixture, fixturePath, u32, chunk, leaf, container, tagStr, ints} =
    require('./web_test_support');
const plainReader = require('./plain_chunks');

function dumpOf(bytes) {
  const parsed = player.parseTlvWeb(new Uint8Array(bytes));
  return {lines: player.dumpLines(parsed.tree), problems: parsed.problems};
}

test('chunk layouts', async (t) => {
  const cases = [
    {name: 'an Event leaf is 5 bytes whatever its length field says',
     data: container('Metronom', chunk('Event', 0, Buffer.from([0, 0, 1, 244, 2]), 10),
                     chunk('Event', 0, Buffer.from([0, 0, 3, 232, 1]), 10)),
     dump: ['Metronom 1 36', '  Event 0 5', '  Event 0 5']},
    {name: 'a tag of 8 characters has no terminator',
     data: container('AreaTime', leaf('Time', ints(1, 0)), leaf('Time', ints(2, 500))),
     dump: ['AreaTime 1 42', '  Time 0 8', '  Time 0 8']},
    {name: 'an empty container and an empty packed container',
     data: Buffer.concat([container('AnnoList'), chunk('Lyrics', 2, Buffer.alloc(0))]),
     dump: ['AnnoList 1 0', 'Lyrics 1 0']},
    {name: 'a raw packed block holds the chunks of a plain container',
     data: chunk('NoteList', 2, Buffer.concat([u32(21), u32(21), leaf('Time', ints(3, 7))])),
     dump: ['NoteList 1 21', '  Time 0 8']},
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const {lines, problems} = dumpOf(c.data);
      assert.deepStrictEqual(problems, []);
      assert.deepStrictEqual(lines, c.dump);
    });
  }
});

test('header values of a small tree', () => {
  const data = container('Tlvweb', tagStr('version', '0.0.3'),
                         container('Header', tagStr('title', 'Im wundersch\u00f6nen Monat Mai'),
                                   tagStr('commands', 'zoom=50;')),
                         container('Synchro', container('Score', container('AreaTime', leaf('Time', ints(1, 0)),
                                                                           leaf('Time', ints(2, 1200))))));
  const score = player.readScore(player.parseTlvWeb(new Uint8Array(data)).tree);
  assert.strictEqual(score.header.title, 'Im wundersch\u00f6nen Monat Mai');
  assert.strictEqual(score.header.commands, 'zoom=50;');
  assert.deepStrictEqual(score.barTimes, [{area: 1, ms: 0}, {area: 2, ms: 1200}]);
});

test('broken trees give a message, keep what came before and never throw', async (t) => {
  const good = container('Tlvweb', tagStr('version', '0.0.3'), container('Header', tagStr('name', 'x')));
  const past = Buffer.from(good);
  past.writeUInt32BE(0x7fffffff, past.indexOf('Header') + 9);
  const deep = Array.from({length: 100}).reduce((inner) => container('Graphics', inner), leaf('Long', ints(1)));
  const cases = [
    {name: 'cut inside a header', data: good.subarray(0, good.length - 20), keeps: ['Tlvweb', 'TagStr', 'Header']},
    {name: 'cut inside the root header', data: good.subarray(0, 7), keeps: []},
    {name: 'a length past the end', data: past, keeps: ['Tlvweb', 'TagStr', 'Header']},
    {name: 'an unknown kind', data: Buffer.concat([leaf('Long', ints(1)), chunk('Odd', 7, Buffer.alloc(4))]),
     keeps: ['Long']},
    {name: 'nesting without end', data: deep, keeps: ['Graphics']},
    {name: 'a packed block shorter than its header', data: chunk('Picture', 2, Buffer.alloc(5)), keeps: ['Picture']},
    {name: 'an empty file', data: Buffer.alloc(0), keeps: []},
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const {lines, problems} = dumpOf(c.data);
      assert.ok(problems.length > 0, 'a message');
      const tags = lines.map((l) => l.trim().split(' ')[0]);
      for (const tag of c.keeps) assert.ok(tags.includes(tag), tag + ' kept');
    });
  }
});

test('every cut of a real data file is reported and keeps its beginning', (t) => {
  const data = fixture('packed');
  if (!data) return t.skip('no data files: run through run_web_tests.js');
  const whole = dumpOf(data);
  assert.deepStrictEqual(whole.problems, []);
  const tags = whole.lines.map((l) => l.trim().split(' ')[0]);
  for (let cut = 1; cut < data.length; cut += Math.max(1, Math.floor(data.length / 97))) {
    const part = dumpOf(data.subarray(0, cut));
    assert.ok(part.problems.length > 0, 'cut at ' + cut);
    const partTags = part.lines.map((l) => l.trim().split(' ')[0]);
    assert.deepStrictEqual(partTags, tags.slice(0, partTags.length), 'cut at ' + cut);
  }
});

test('packed and plain data files of one score hold the same tree', (t) => {
  const plain = fixture('plain');
  const packed = fixture('packed');
  if (!plain || !packed) return t.skip('no data files: run through run_web_tests.js');
  const fromPacked = dumpOf(packed);
  assert.deepStrictEqual(fromPacked.problems, []);
  assert.ok(packed.length < plain.length, 'the packed file is smaller');
  assert.deepStrictEqual(fromPacked.lines, dumpOf(plain).lines);
  // The leaves too, not only their lengths.
  const a = player.readScore(player.parseTlvWeb(plain).tree);
  const b = player.readScore(player.parseTlvWeb(packed).tree);
  assert.deepStrictEqual(b.barTimes, a.barTimes);
  assert.deepStrictEqual(b.staves, a.staves);
  assert.deepStrictEqual(b.lyrics.map((l) => [l.areas, l.times]), a.lyrics.map((l) => [l.areas, l.times]));
  assert.ok(a.barTimes.length > 10 && a.staves.length > 0 && a.lyrics.length > 0, 'the score has bars, notes, lyrics');
});

function runDump(file) {
  return spawnSync(process.execPath, [scriptPath, '--dump', file], {encoding: 'utf8'});
}

test('--dump of the packed file prints the tree of the plain file', (t) => {
  const plain = fixture('plain');
  if (!plain) return t.skip('no data files: run through run_web_tests.js');
  const result = runDump(fixturePath('packed'));
  assert.strictEqual(result.status, 0, result.stderr);
  assert.strictEqual(result.stdout, plainReader.dump(plainReader.readPlain(plain)).join('\n') + '\n');
});

test('--dump of a truncated file prints what it read and fails', (t) => {
  const packed = fixture('packed');
  if (!packed) return t.skip('no data files: run through run_web_tests.js');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tlvweb-dump-'));
  try {
    const cut = path.join(folder, 'cut.tlvweb');
    fs.writeFileSync(cut, packed.subarray(0, Math.floor(packed.length * 0.6)));
    const result = runDump(cut);
    assert.strictEqual(result.status, 1);
    assert.match(result.stderr, /truncated|ends/);
    assert.match(result.stdout, /^Tlvweb 1 \d+\n  TagStr 0/);
    const missing = runDump(path.join(folder, 'none.tlvweb'));
    assert.strictEqual(missing.status, 1);
    assert.match(missing.stderr, /cannot read/);
    assert.strictEqual(spawnSync(process.execPath, [scriptPath, '--dump'], {encoding: 'utf8'}).status, 2);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
