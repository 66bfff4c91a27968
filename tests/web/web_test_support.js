// What the web page tests share: the player script loaded as a module, the
// data files the runner made, and small chunk builders.
'use strict';
const fs = require('fs');
const path = require('path');

const dataFolder = process.env.TLVWEB_DATA_FOLDER || path.join(__dirname, '..', '..', 'data', 'Data');
const scriptPath = path.join(dataFolder, 'tlvweb_script.js');
const player = require(scriptPath);

// A data file made by the runner, or null (the test then skips).
function fixture(name) {
  const folder = process.env.TLVWEB_FIXTURES;
  const file = folder ? path.join(folder, name + '.tlvweb') : '';
  return file && fs.existsSync(file) ? new Uint8Array(fs.readFileSync(file)) : null;
}

function fixturePath(name) {
  return path.join(process.env.TLVWEB_FIXTURES || '', name + '.tlvweb');
}

function u32(value) {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(value >>> 0);
  return b;
}

function chunk(tag, kind, body, length = body.length) {
  const header = Buffer.alloc(13);
  header.write(tag, 0, 8, 'latin1');
  header[8] = kind;
  header.writeUInt32BE(length >>> 0, 9);
  return Buffer.concat([header, body]);
}

const leaf = (tag, body) => chunk(tag, 0, Buffer.from(body));
const container = (tag, ...parts) => chunk(tag, 1, Buffer.concat(parts));

function tagStr(name, text) {
  const n = Buffer.alloc(2);
  n.writeUInt16BE(Buffer.byteLength(name));
  return leaf('TagStr', Buffer.concat([n, Buffer.from(name), Buffer.from(text)]));
}

function ints(...values) {
  return Buffer.concat(values.map((v) => {
    const b = Buffer.alloc(4);
    b.writeInt32BE(v);
    return b;
  }));
}

module.exports = {player, scriptPath, dataFolder, fixture, fixturePath, u32, chunk, leaf, container, tagStr, ints};
