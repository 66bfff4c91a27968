// A second reader of the web score's chunk file for the tests: plain
// containers only, written from the layout alone (13-byte header: 8-byte
// tag, kind, big-endian body length; an "Event" leaf holds 5 bytes).
'use strict';

function readPlain(bytes, start = 0, end = bytes.length) {
  const out = [];
  let at = start;
  while (at < end) {
    if (end - at < 13) throw new Error(`header cut at ${at}`);
    const tag = Buffer.from(bytes.subarray(at, at + 8)).toString('latin1').replace(/\0.*$/s, '');
    const kind = bytes[at + 8];
    let length = Buffer.from(bytes.subarray(at + 9, at + 13)).readUInt32BE(0);
    if (kind === 2) throw new Error(`packed chunk ${tag}: not a plain file`);
    if (kind === 0 && tag === 'Event') length = 5;
    const body = at + 13;
    if (body + length > end) throw new Error(`${tag} at ${at} runs past its container`);
    out.push(kind === 0 ? {tag, kind, length, body: bytes.subarray(body, body + length)}
                        : {tag, kind, length, children: readPlain(bytes, body, body + length)});
    at = body + length;
  }
  return out;
}

function dump(nodes, depth = 0, lines = []) {
  for (const n of nodes) {
    lines.push(`${'  '.repeat(depth)}${n.tag} ${n.kind} ${n.length}`);
    if (n.children) dump(n.children, depth + 1, lines);
  }
  return lines;
}

// The chunks at a path of tags, e.g. at(tree, 'Tlvweb', 'Synchro', 'Score').
function at(nodes, ...path) {
  let found = [{children: nodes}];
  for (const tag of path) found = found.flatMap((n) => (n.children || []).filter((c) => c.tag === tag));
  return found;
}

function pair(leaf) {
  const b = Buffer.from(leaf.body);
  return [b.readInt32BE(0), b.readInt32BE(4)];
}

// Name and value bytes of a TagStr or TagLong leaf.
function named(leaf) {
  const b = Buffer.from(leaf.body);
  const n = b.readUInt16BE(0);
  return {name: b.subarray(2, 2 + n).toString('utf8'), value: b.subarray(2 + n)};
}

function notes(staff) {
  return staff.children.filter((c) => c.tag === 'Note').map((c) => {
    const b = Buffer.from(c.body);
    return {start: b.readInt32BE(0), end: b.readInt32BE(4), pitch: b[8]};
  });
}

module.exports = {readPlain, dump, at, pair, named, notes};
