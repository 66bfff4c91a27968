// The player's -lh5- decoder against the program's coder: blocks that
// `korvalin-engine codec lzh enc` packs unpack to the original bytes, and
// blocks whose lengths lie or whose bits are damaged give a message, not an
// exception or an endless loop.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {player, dataFolder, u32} = require('./web_test_support');

const engine = process.env.KORVALIN_ENGINE;

function pack(bytes) {
  const result = spawnSync(engine, ['codec', 'lzh', 'enc'], {input: bytes, maxBuffer: 1 << 26});
  assert.strictEqual(result.status, 0, String(result.stderr));
  return new Uint8Array(result.stdout);
}

// Deterministic bytes: xorshift.
function noise(n, seed) {
  const out = new Uint8Array(n);
  let x = seed;
  for (let i = 0; i < n; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

// Words of a small vocabulary: matches near and far in the window.
function words(n, seed) {
  const vocabulary = ['measure', 'note', 'pitch', 'step', 'octave', 'duration', 'voice', 'staff', 'lyric',
                      'syllabic', 'text', 'Im', 'wundersch\u00f6nen', 'Monat', 'Mai'];
  const r = noise(n, seed);
  let text = '';
  for (let i = 0; text.length < n; i++) text += '<' + vocabulary[r[i % n] % vocabulary.length] + '>' + (r[i % n] & 7);
  return new Uint8Array(Buffer.from(text.slice(0, n), 'latin1'));
}

const INPUTS = [
  {name: 'nothing', bytes: new Uint8Array(0), raw: true},
  {name: '100 zeros', bytes: new Uint8Array(100), raw: false},
  {name: '16 bytes of noise', bytes: noise(16, 7), raw: true},
  {name: '20000 bytes in three portions', bytes: words(20000, 3), raw: false},
  {name: '70000 equal bytes', bytes: new Uint8Array(70000).fill(0x41), raw: false},
  {name: 'every byte value, then repeated', bytes: new Uint8Array(4096).map((_, i) => (i * 7) & 0xff), raw: false},
  {name: '300000 bytes of words', bytes: words(300000, 11), raw: false},
  {name: 'the player script', bytes: new Uint8Array(fs.readFileSync(path.join(dataFolder, 'tlvweb_script.js'))),
   raw: false},
];

test('blocks of the program\'s coder unpack to the original bytes', {skip: !engine && 'KORVALIN_ENGINE not set'},
     async (t) => {
  for (const input of INPUTS) {
    await t.test(input.name, () => {
      const block = pack(input.bytes);
      const stored = Buffer.from(block).readUInt32BE(4);
      assert.strictEqual(stored === input.bytes.length, input.raw, 'raw or packed');
      const result = player.unpackBlock(block);
      assert.strictEqual(result.error, undefined);
      assert.ok(Buffer.from(result.data).equals(Buffer.from(input.bytes)));
    });
  }
});

function withLengths(block, unpacked, stored) {
  const copy = Buffer.from(block);
  copy.writeUInt32BE(unpacked >>> 0, 0);
  copy.writeUInt32BE(stored >>> 0, 4);
  return new Uint8Array(copy);
}

test('lying lengths give a message', {skip: !engine && 'KORVALIN_ENGINE not set'}, async (t) => {
  const original = words(20000, 5);
  const block = pack(original);
  const L = original.length;
  const S = block.length - 8;
  const cases = [
    {name: 'stored length past the chunk', block: withLengths(block, L, S + 1), message: /runs past/},
    {name: 'stored length above the unpacked length', block: withLengths(block, S - 1, S), message: /above/},
    {name: 'unpacked length longer than the data', block: withLengths(block, L + 1000, S), message: /ends early/},
    {name: 'unpacked length of 3 GB', block: withLengths(block, 3e9, S), message: /too large/},
    {name: 'unpacked length of 900 MB', block: withLengths(block, 9e8, S), message: /ends early/},
    {name: 'no header', block: block.subarray(0, 6), message: /shorter than its header/},
    {name: 'stored bytes missing', block: withLengths(block, L, S).subarray(0, 8 + (S >> 1)), message: /runs past/},
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const result = player.unpackBlock(c.block);
      assert.match(String(result.error), c.message);
    });
  }
  await t.test('a shorter unpacked length gives the beginning', () => {
    const result = player.unpackBlock(withLengths(block, S + 100, S));
    assert.ok(Buffer.from(result.data).equals(Buffer.from(original.subarray(0, S + 100))));
  });
});

test('damaged bits never throw and always end', {skip: !engine && 'KORVALIN_ENGINE not set'}, () => {
  const original = words(30000, 9);
  const block = pack(original);
  let errors = 0;
  for (let i = 0; i < 400; i++) {
    const damaged = Buffer.from(block);
    const at = 8 + ((i * 7919) % (damaged.length - 8));
    damaged[at] ^= 1 << (i % 8);
    if (i % 3 === 0) damaged[8 + ((i * 104729) % (damaged.length - 8))] = i & 0xff;
    const result = player.unpackBlock(new Uint8Array(damaged));
    if (result.error) errors++;
    else assert.strictEqual(result.data.length, original.length);
  }
  assert.ok(errors > 0, 'some damage is found');
});

test('tables that are not prefix codes are bad tables', () => {
  // Block of 1 code; pre-code of 3 lengths all 1: over-full.
  const bits = '0000000000000001' + '00011' + '001001001' + '00';
  const bytes = [];
  const padded = bits + '0'.repeat((8 - bits.length % 8) % 8);
  for (let i = 0; i < padded.length; i += 8) bytes.push(parseInt(padded.slice(i, i + 8), 2));
  const block = new Uint8Array([...u32(100), ...u32(bytes.length), ...bytes]);
  assert.match(String(player.unpackBlock(block).error), /Bad table/);
});
