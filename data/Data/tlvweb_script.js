// Korvalin web score player.
//
// The page carries one data file (Base64 in the element "tw-data"): a tree
// of tagged chunks holding the score's pictures, its timing, its notes,
// its audio tracks and its embedded files. This script reads that tree,
// builds the page from it and follows the music while it plays.
//
// The page is offline and passive: it requests nothing, runs nothing from
// the data, shows every picture as an image from a blob: address and every
// text of the data as text.
//
// Run by node as `node tlvweb_script.js --dump FILE.tlvweb` it prints the
// tree, packed containers unpacked, one chunk a line.
(function (root) {
  'use strict';

  // ---- Chunk tree ----

  var HEADER_SIZE = 13;
  // The length field of an "Event" leaf reads 10; its body is 5 bytes.
  var EVENT_BODY = 5;
  var MAX_DEPTH = 32;
  // Larger than any page could hold: a packed block claiming more lies.
  var MAX_UNPACKED = 1024 * 1024 * 1024;
  // More pages than a score view ever shows: an area naming a page beyond
  // this is taken for a damaged one.
  var MAX_PAGES = 999;

  function u32(bytes, at) {
    return ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
  }

  function i32(bytes, at) {
    return u32(bytes, at) | 0;
  }

  function readTag(bytes, at) {
    var tag = '';
    for (var i = 0; i < 8 && bytes[at + i] !== 0; i++) tag += String.fromCharCode(bytes[at + i]);
    return tag;
  }

  function DataError(message) {
    this.message = message;
  }

  // Chunks between start and end. A node is {tag, kind, length, offset}
  // and either body (leaf) or children (container; a packed container is
  // kind 2 with packed true, its children unpacked and its length that of
  // the unpacked chunks). A chunk that runs past the end is reported; a
  // container keeps the children read before the end, a leaf is dropped.
  function readChunks(bytes, start, end, depth, problems) {
    var list = [];
    var pos = start;
    while (pos < end) {
      if (end - pos < HEADER_SIZE) {
        problems.push('The data ends inside a chunk header at byte ' + pos + '.');
        break;
      }
      var tag = readTag(bytes, pos);
      var kind = bytes[pos + 8];
      var length = u32(bytes, pos + 9);
      var bodyStart = pos + HEADER_SIZE;
      var left = end - bodyStart;
      if (kind > 2) {
        problems.push('Chunk "' + tag + '" at byte ' + pos + ' has an unknown kind ' + kind + '.');
        break;
      }
      if (kind === 0 && tag === 'Event') length = EVENT_BODY;
      var short = length > left;
      if (short) {
        problems.push('Chunk "' + tag + '" at byte ' + pos + ' is ' + length + ' bytes long but only ' + left +
                      ' bytes are left: the data is truncated.');
      }
      var bodyEnd = short ? end : bodyStart + length;
      var node = {tag: tag, kind: kind, length: length, offset: pos};
      if (kind === 0) {
        if (short) break;
        node.body = bytes.subarray(bodyStart, bodyEnd);
      } else if (depth >= MAX_DEPTH) {
        problems.push('Chunk "' + tag + '" at byte ' + pos + ' is nested too deep.');
        break;
      } else if (kind === 1) {
        node.children = readChunks(bytes, bodyStart, bodyEnd, depth + 1, problems);
      } else {
        node.packed = true;
        node.children = [];
        if (!short && length > 0) {
          var unpacked = unpackBlock(bytes.subarray(bodyStart, bodyEnd));
          if (unpacked.error) {
            problems.push('Packed chunk "' + tag + '" at byte ' + pos + ': ' + unpacked.error);
          } else {
            node.length = unpacked.data.length;
            node.children = readChunks(unpacked.data, 0, unpacked.data.length, depth + 1, problems);
          }
        }
      }
      list.push(node);
      if (short) break;
      pos = bodyEnd;
    }
    return list;
  }

  // {tree, problems}: the top-level chunks and the messages, in order.
  function parseTlvWeb(bytes) {
    var problems = [];
    var tree = readChunks(bytes, 0, bytes.length, 0, problems);
    if (!tree.length && !problems.length) problems.push('The data file is empty.');
    return {tree: tree, problems: problems};
  }

  // The body length the chunk has with every container inside it unpacked.
  function plainLength(node) {
    if (!node.children || !holdsPacked(node)) return node.length;
    var length = 0;
    for (var i = 0; i < node.children.length; i++) length += HEADER_SIZE + plainLength(node.children[i]);
    return length;
  }

  function holdsPacked(node) {
    if (node.packed) return true;
    for (var i = 0; node.children && i < node.children.length; i++) {
      if (holdsPacked(node.children[i])) return true;
    }
    return false;
  }

  // One line per chunk: two spaces per depth, tag, kind, body length. The
  // tree is shown unpacked: a packed container as the container it holds,
  // its parents with the lengths they have then.
  function dumpLines(nodes, depth, out) {
    out = out || [];
    depth = depth || 0;
    for (var i = 0; i < nodes.length; i++) {
      var node = nodes[i];
      var indent = new Array(depth + 1).join('  ');
      out.push(indent + node.tag + ' ' + (node.kind === 2 ? 1 : node.kind) + ' ' + plainLength(node));
      if (node.children) dumpLines(node.children, depth + 1, out);
    }
    return out;
  }

  // ---- Packed blocks (-lh5-) ----

  var NC = 510;       // literal and length codes
  var NP = 14;        // position classes
  var NT = 19;        // codes of the code-length pre-code
  var CBIT = 9;
  var PBIT = 4;
  var TBIT = 5;
  var MAX_CODE_LENGTH = 16;
  // Bits read past the stored data beyond the reader's look-ahead: the
  // stored length lies.
  var MAX_OVERRUN_BITS = 32;

  function BitReader(bytes) {
    this.bytes = bytes;
    this.next = 0;
    this.buffer = 0;
    this.count = 0;
    this.overrun = 0;
  }

  // n bits (0..16), most significant first; zeros past the end.
  BitReader.prototype.bits = function (n) {
    while (this.count < n) {
      var byte = 0;
      if (this.next < this.bytes.length) {
        byte = this.bytes[this.next++];
      } else {
        this.overrun += 8;
        if (this.overrun > MAX_OVERRUN_BITS) throw new DataError('the packed data ends early.');
      }
      this.buffer = (this.buffer << 8) | byte;
      this.count += 8;
    }
    this.count -= n;
    var value = (this.buffer >>> this.count) & ((1 << n) - 1);
    this.buffer &= (1 << this.count) - 1;
    return value;
  };

  // A canonical prefix code of the lengths, shorter codes first and, in
  // one length, the lower symbol first. A single symbol sent alone takes
  // no bits.
  function makeCode(lengths) {
    var count = new Array(MAX_CODE_LENGTH + 1).fill(0);
    var used = 0;
    for (var i = 0; i < lengths.length; i++) {
      if (lengths[i]) {
        count[lengths[i]]++;
        used++;
      }
    }
    var left = 1;
    for (var len = 1; len <= MAX_CODE_LENGTH; len++) {
      left = left * 2 - count[len];
      if (left < 0) throw new DataError('Bad table');
    }
    if (used && left !== 0) throw new DataError('Bad table');
    var offset = new Array(MAX_CODE_LENGTH + 2).fill(0);
    for (len = 1; len <= MAX_CODE_LENGTH; len++) offset[len + 1] = offset[len] + count[len];
    var symbols = new Array(used);
    for (i = 0; i < lengths.length; i++) {
      if (lengths[i]) symbols[offset[lengths[i]]++] = i;
    }
    return {count: count, symbols: symbols, single: -1};
  }

  function singleCode(symbol, size) {
    if (symbol >= size) throw new DataError('Bad table');
    return {single: symbol};
  }

  function decodeSymbol(reader, code) {
    if (code.single >= 0) return code.single;
    var value = 0;
    var first = 0;
    var index = 0;
    for (var len = 1; len <= MAX_CODE_LENGTH; len++) {
      value |= reader.bits(1);
      var count = code.count[len];
      if (value - first < count) return code.symbols[index + value - first];
      index += count;
      first = (first + count) * 2;
      value *= 2;
    }
    throw new DataError('Bad table');
  }

  // The lengths of the pre-code (size NT) or of the position code (NP);
  // after the special index, two bits count the zero lengths that follow.
  function readLengthCode(reader, size, countBits, special) {
    var n = reader.bits(countBits);
    if (n === 0) return singleCode(reader.bits(countBits), size);
    if (n > size) throw new DataError('Bad table');
    var lengths = new Array(size).fill(0);
    var i = 0;
    while (i < n) {
      var c = reader.bits(3);
      if (c === 7) {
        while (reader.bits(1)) {
          if (++c > MAX_CODE_LENGTH) throw new DataError('Bad table');
        }
      }
      lengths[i++] = c;
      if (i === special) {
        var zeros = reader.bits(2);
        if (i + zeros > size) throw new DataError('Bad table');
        i += zeros;
      }
    }
    return makeCode(lengths);
  }

  function readLiteralCode(reader, preCode) {
    var n = reader.bits(CBIT);
    if (n === 0) return singleCode(reader.bits(CBIT), NC);
    if (n > NC) throw new DataError('Bad table');
    var lengths = new Array(NC).fill(0);
    var i = 0;
    while (i < n) {
      var c = decodeSymbol(reader, preCode);
      if (c <= 2) {
        var zeros = c === 0 ? 1 : c === 1 ? reader.bits(4) + 3 : reader.bits(CBIT) + 20;
        if (i + zeros > NC) throw new DataError('Bad table');
        i += zeros;
      } else {
        lengths[i++] = c - 2;
      }
    }
    return makeCode(lengths);
  }

  // The unpackedLength bytes of an -lh5- stream, or {error}.
  function lzhUnpack(input, unpackedLength) {
    var reader = new BitReader(input);
    var out = new Uint8Array(Math.min(unpackedLength, Math.max(65536, input.length * 8)));
    var pos = 0;
    var blockLeft = 0;
    var literals = null;
    var positions = null;
    try {
      while (pos < unpackedLength) {
        if (blockLeft === 0) {
          blockLeft = reader.bits(16);
          if (blockLeft === 0) throw new DataError('the packed data ends early.');
          var preCode = readLengthCode(reader, NT, TBIT, 3);
          literals = readLiteralCode(reader, preCode);
          positions = readLengthCode(reader, NP, PBIT, -1);
        }
        blockLeft--;
        var c = decodeSymbol(reader, literals);
        var length = 1;
        var from = -1;
        if (c >= 256) {
          length = c - 253;
          var p = decodeSymbol(reader, positions);
          if (p > 1) p = (1 << (p - 1)) + reader.bits(p - 1);
          from = pos - p - 1;
          if (from < 0) throw new DataError('a match points before the start of the data.');
        }
        length = Math.min(length, unpackedLength - pos);
        if (pos + length > out.length) {
          var larger = new Uint8Array(Math.min(unpackedLength, Math.max(out.length * 2, pos + length)));
          larger.set(out.subarray(0, pos));
          out = larger;
        }
        if (from < 0) {
          out[pos++] = c;
        } else {
          for (var k = 0; k < length; k++) out[pos++] = out[from++];
        }
      }
    } catch (e) {
      if (e instanceof DataError) return {error: e.message === 'Bad table' ? 'Bad table.' : e.message};
      throw e;
    }
    return {data: out.length === unpackedLength ? out : out.slice(0, unpackedLength)};
  }

  // A packed block: u32 unpacked length, u32 stored length, the stored
  // bytes (raw when both lengths are equal). {data} or {error}.
  function unpackBlock(block) {
    if (block.length < 8) return {error: 'the packed block is shorter than its header.'};
    var unpacked = u32(block, 0);
    var stored = u32(block, 4);
    if (stored > block.length - 8) {
      return {error: 'its stored length ' + stored + ' runs past the chunk (' + (block.length - 8) + ' bytes).'};
    }
    if (stored > unpacked) return {error: 'its stored length ' + stored + ' is above its unpacked length.'};
    if (unpacked > MAX_UNPACKED) return {error: 'its unpacked length ' + unpacked + ' is too large.'};
    var data = block.subarray(8, 8 + stored);
    if (stored === unpacked) return {data: data};
    return lzhUnpack(data, unpacked);
  }

  // ---- Base64 ----

  var BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var BASE64_VALUES = (function () {
    var values = new Int16Array(128).fill(-1);
    for (var i = 0; i < 64; i++) values[BASE64.charCodeAt(i)] = i;
    return values;
  })();

  // Bytes of a Base64 text; white space is skipped, "=" ends the data.
  // {bytes} or {bytes, error} with the bytes decoded before the fault.
  function decodeBase64(text) {
    var out = new Uint8Array(Math.floor(text.length * 3 / 4) + 3);
    var n = 0;
    var bits = 0;
    var count = 0;
    for (var i = 0; i < text.length; i++) {
      var ch = text.charCodeAt(i);
      if (ch === 32 || ch === 9 || ch === 10 || ch === 13) continue;
      if (ch === 61) break;
      var value = ch < 128 ? BASE64_VALUES[ch] : -1;
      if (value < 0) return {bytes: out.subarray(0, n), error: 'The page data holds a character that is not Base64.'};
      bits = ((bits << 6) | value) & 0xFFFFFF;
      count += 6;
      if (count >= 8) {
        count -= 8;
        out[n++] = (bits >> count) & 0xFF;
      }
    }
    return {bytes: out.subarray(0, n)};
  }

  // ---- Leaves ----

  function child(node, tag) {
    if (!node || !node.children) return null;
    for (var i = 0; i < node.children.length; i++) {
      if (node.children[i].tag === tag) return node.children[i];
    }
    return null;
  }

  function children(node, tag) {
    var out = [];
    if (node && node.children) {
      for (var i = 0; i < node.children.length; i++) {
        if (node.children[i].tag === tag) out.push(node.children[i]);
      }
    }
    return out;
  }

  function utf8(bytes) {
    if (typeof TextDecoder !== 'undefined') return new TextDecoder('utf-8').decode(bytes);
    return Buffer.from(bytes).toString('utf8');
  }

  // The name and value of a TagStr, TagLong, TagFloat or TagFrame leaf.
  function named(leaf) {
    var body = leaf.body;
    if (!body || body.length < 2) return null;
    var n = (body[0] << 8) | body[1];
    if (2 + n > body.length) return null;
    return {name: utf8(body.subarray(2, 2 + n)), value: body.subarray(2 + n)};
  }

  function floatOf(bytes, at) {
    var view = new DataView(bytes.buffer, bytes.byteOffset + at, 4);
    return view.getFloat32(0, false);
  }

  // The Tag leaves of a container by name: texts, whole numbers, floats.
  function tagValues(node) {
    var values = {};
    var list = node && node.children ? node.children : [];
    for (var i = 0; i < list.length; i++) {
      var leaf = list[i];
      if (leaf.kind !== 0) continue;
      var entry = null;
      if (leaf.tag === 'TagStr' || leaf.tag === 'TagLong' || leaf.tag === 'TagFloat') entry = named(leaf);
      if (!entry) continue;
      if (leaf.tag === 'TagStr') values[entry.name] = utf8(entry.value);
      else if (entry.value.length >= 4) values[entry.name] = leaf.tag === 'TagLong' ? i32(entry.value, 0) : floatOf(entry.value, 0);
    }
    return values;
  }

  function leafInts(leaf, count) {
    if (!leaf || !leaf.body || leaf.body.length < count * 4) return null;
    var out = [];
    for (var i = 0; i < count; i++) out.push(i32(leaf.body, i * 4));
    return out;
  }

  // Picture frame and its SVG (or PNG) bytes.
  function readPicture(node) {
    var frame = leafInts(child(node, 'Frame'), 4) || [0, 0, 0, 0];
    var range = leafInts(child(node, 'Range'), 2) || [1, 1];
    var svg = child(node, 'SvgFile');
    var png = child(node, 'PngFile');
    var image = null;
    if (svg && svg.body && svg.body.length) image = {bytes: svg.body, type: 'image/svg+xml'};
    else if (png && png.body && png.body.length) image = {bytes: png.body, type: 'image/png'};
    return {frame: frame, range: range, image: image};
  }

  function readBackground(node) {
    if (!node) return null;
    var picture = readPicture(node);
    if (!picture.image) return null;
    picture.mode = tagValues(node).dupMode || 'mosaic';
    return picture;
  }

  // Areas in file order: {page, frame: [left, top, right, bottom]}.
  function readAreas(node) {
    return children(node, 'Area').map(function (area) {
      var page = leafInts(child(area, 'Long'), 1);
      return {page: page ? page[0] : 1, frame: leafInts(child(area, 'Frame'), 4) || [0, 0, 0, 0]};
    });
  }

  // (area number, milliseconds) pairs.
  function readTimes(node) {
    var out = [];
    children(node, 'Time').forEach(function (leaf) {
      var pair = leafInts(leaf, 2);
      if (pair) out.push({area: pair[0], ms: pair[1]});
    });
    return out;
  }

  function readNotes(staff) {
    var notes = [];
    children(staff, 'Note').forEach(function (leaf) {
      var b = leaf.body;
      if (!b || b.length < 17) return;
      notes.push({start: i32(b, 0), end: i32(b, 4), pitch: b[8], velocity: b[9], string: b[11], fret: b[12],
                  colour: [b[14], b[15], b[16]]});
    });
    notes.sort(function (a, b) { return a.start - b.start; });
    return notes;
  }

  function readStaff(staff) {
    var values = tagValues(staff);
    var strings = (values.strings || '').trim().split(/\s+/).filter(Boolean).map(Number);
    return {uniqueId: values.uniqueId, name: values.name || '', fingering: values.fingering || '',
            strings: strings, frets: values.nbFrets || 0, capo: values.capo || 0, notes: readNotes(staff)};
  }

  // The score as the page uses it, from the tree.
  function readScore(tree) {
    var root = null;
    for (var i = 0; i < tree.length; i++) {
      if (tree[i].tag === 'Tlvweb') root = tree[i];
    }
    var score = {header: {}, views: [], lyrics: [], barTimes: [], staves: [], beats: [], tracks: [],
                 files: [], filesName: '', desktop: null};
    if (!root) return score;
    score.header = tagValues(child(root, 'Header'));
    var graphics = child(root, 'Graphics');
    score.desktop = readBackground(child(graphics, 'Backgr'));
    children(graphics, 'Score').forEach(function (view) {
      var values = tagValues(view);
      score.views.push({name: values.name || '', pages: Math.max(1, values.numberOfPages || 1),
                        background: readBackground(child(view, 'Backgr')),
                        picture: readPicture(child(view, 'Picture')), areas: readAreas(child(view, 'AreaList'))});
    });
    children(graphics, 'Lyrics').forEach(function (lyrics) {
      var values = tagValues(lyrics);
      score.lyrics.push({uniqueId: values.uniqueId, name: values.name || '',
                         background: readBackground(child(lyrics, 'Backgr')),
                         picture: readPicture(child(lyrics, 'Picture')), areas: readAreas(child(lyrics, 'AreaList')),
                         times: []});
    });
    var synchro = child(root, 'Synchro');
    var synchroScore = child(synchro, 'Score');
    score.barTimes = readTimes(child(synchroScore, 'AreaTime'));
    var noteList = child(synchroScore, 'NoteList');
    score.staves = children(noteList, 'Staff').map(readStaff);
    children(child(noteList, 'Metronom'), 'Event').forEach(function (leaf) {
      if (leaf.body && leaf.body.length >= 5) score.beats.push({ms: i32(leaf.body, 0), accent: leaf.body[4] === 2});
    });
    children(synchro, 'Lyrics').forEach(function (timing, index) {
      var id = tagValues(timing).uniqueId;
      var view = null;
      score.lyrics.forEach(function (candidate) {
        if (!view && candidate.uniqueId === id) view = candidate;
      });
      view = view || score.lyrics[index];
      if (view) view.times = readTimes(child(timing, 'AreaTime'));
    });
    children(child(root, 'Audio'), 'Track').forEach(function (track) {
      var files = [];
      [['MpgFile', 'audio/mpeg'], ['OggFile', 'audio/ogg; codecs="vorbis"'], ['WavFile', 'audio/wav']]
          .forEach(function (format) {
            var leaf = child(track, format[0]);
            if (leaf && leaf.body && leaf.body.length) files.push({bytes: leaf.body, type: format[1]});
          });
      score.tracks.push({name: tagValues(track).name || '', files: files});
    });
    var fileList = child(root, 'FileList');
    score.filesName = tagValues(fileList).name || '';
    children(fileList, 'File').forEach(function (file) {
      var data = child(file, 'Data');
      if (data && data.body) score.files.push({type: tagValues(file).type || '', bytes: data.body});
    });
    return score;
  }

  // Index of the last entry whose time is at most ms; -1 before the first.
  function entryAt(times, ms) {
    var low = 0;
    var high = times.length - 1;
    var found = -1;
    while (low <= high) {
      var middle = (low + high) >> 1;
      if (times[middle].ms <= ms) {
        found = middle;
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    return found;
  }

  // ---- Page parameters ----

  // Key: type, default, and range or choices; the list delivered with the
  // program as "tlvweb_commands.txt" says the same.
  var PARAMETERS = {
    zoom: {type: '$NUMBER', value: '100', min: 25, max: 400},
    firstView: {type: '$NUMBER', value: '1', min: 1, max: 99},
    highlightColor: {type: '$COLOR', value: '#FFCC00'},
    highlightOpacity: {type: '$NUMBER', value: '0.35', min: 0.05, max: 1},
    syllableColor: {type: '$COLOR', value: '#FF9900'},
    keyboardColor: {type: '$COLOR', value: '#3399FF'},
    showKeyboard: {type: 'choice', choices: ['yes', 'no']},
    autoplay: {type: 'choice', choices: ['no', 'yes']},
    metronome: {type: 'choice', choices: ['off', 'on']},
    followMusic: {type: 'choice', choices: ['yes', 'no']}
  };

  function defaultValue(parameter) {
    return parameter.type === 'choice' ? parameter.choices[0] : parameter.value;
  }

  // The values of every parameter from the header's "key=value;" text;
  // what is unknown or out of its type keeps the default.
  function readParameters(commands) {
    var values = {};
    Object.keys(PARAMETERS).forEach(function (key) {
      values[key] = defaultValue(PARAMETERS[key]);
    });
    String(commands || '').split(';').forEach(function (entry) {
      var equal = entry.indexOf('=');
      if (equal <= 0) return;
      var key = entry.slice(0, equal).trim();
      var value = entry.slice(equal + 1).trim();
      var parameter = Object.prototype.hasOwnProperty.call(PARAMETERS, key) ? PARAMETERS[key] : null;
      if (!parameter) return;
      if (parameter.type === '$COLOR') {
        var match = /^#?([0-9A-Fa-f]{6})$/.exec(value);
        if (match) values[key] = '#' + match[1].toUpperCase();
      } else if (parameter.type === '$NUMBER') {
        var number = Number(value.replace(',', '.'));
        if (value !== '' && isFinite(number)) values[key] = String(Math.min(parameter.max, Math.max(parameter.min, number)));
      } else if (parameter.type === '$STRING') {
        values[key] = value;
      } else {
        parameter.choices.forEach(function (choice) {
          if (choice.toLowerCase() === value.toLowerCase()) values[key] = choice;
        });
      }
    });
    return values;
  }

  // ---- The page ----

  function buildPage(document, window, bytes, firstProblem) {
    var parsed = parseTlvWeb(bytes);
    var problems = (firstProblem ? [firstProblem] : []).concat(parsed.problems);
    var score = readScore(parsed.tree);
    var header = score.header;
    var options = readParameters(header.commands);
    var urls = [];
    var state = {
      tree: parsed.tree,
      problems: problems,
      currentArea: 0,
      time: 0,
      playing: false,
      seek: null,
      play: null,
      pause: null
    };

    function element(name, className, parent, text) {
      var e = document.createElement(name);
      if (className) e.className = className;
      if (text !== undefined) e.textContent = text;
      if (parent) parent.appendChild(e);
      return e;
    }

    function byId(id, name, parent) {
      var e = document.getElementById(id);
      if (!e) {
        e = element(name, '', parent);
        e.id = id;
      }
      return e;
    }

    function blobUrl(bytes, type) {
      var url = window.URL.createObjectURL(new window.Blob([bytes], {type: type}));
      urls.push(url);
      return url;
    }

    function hex(rgb) {
      return '#' + rgb.map(function (v) { return (v < 16 ? '0' : '') + v.toString(16); }).join('');
    }

    var app = byId('tw-app', 'main', document.body);
    var title = byId('tw-title', 'h1', document.body);
    if (title.parentNode !== document.body && !app.contains(title)) app.insertBefore(title, app.firstChild);
    title.textContent = header.title || header.name || title.textContent;
    document.title = title.textContent;
    if (header.composer) element('div', 'tw-composer', app, header.composer);
    if (header.remarks) element('div', 'tw-remarks', app, header.remarks);
    var error = element('div', 'tw-error', app);
    error.id = 'tw-error';
    error.setAttribute('role', 'alert');
    if (problems.length) error.textContent = problems[0];
    else error.hidden = true;

    var backgroundModes = {
      mosaic: ['repeat', 'auto'],
      scalable_mosaic: ['repeat', 'auto'],
      fitwidth: ['repeat-y', '100% auto'],
      scalable_fitwidth: ['repeat-y', '100% auto'],
      fitheight: ['repeat-x', 'auto 100%'],
      scalable_fitheight: ['repeat-x', 'auto 100%'],
      fitboth: ['no-repeat', '100% 100%'],
      scalable_fitboth: ['no-repeat', '100% 100%']
    };

    function setBackground(target, background) {
      if (!background) return;
      var mode = backgroundModes[background.mode] || backgroundModes.mosaic;
      target.style.backgroundImage = 'url("' + blobUrl(background.image.bytes, background.image.type) + '")';
      target.style.backgroundRepeat = mode[0];
      target.style.backgroundSize = mode[1];
    }
    setBackground(document.body, score.desktop);

    // Player: the audio tracks when there are any, else a clock.
    var duration = header.duration > 0 ? header.duration : 0;
    if (score.barTimes.length) duration = Math.max(duration, score.barTimes[score.barTimes.length - 1].ms);
    var player = element('div', 'tw-player', app);
    var playButton = element('button', 'tw-play', player, 'Play');
    playButton.type = 'button';
    var slider = element('input', 'tw-position', player);
    slider.type = 'range';
    slider.min = '0';
    slider.max = String(duration);
    slider.step = '10';
    slider.value = '0';
    var clockText = element('span', 'tw-clock', player, '0:00');
    var metronomeBox = null;
    if (score.beats.length) {
      var label = element('label', 'tw-metronome', player);
      metronomeBox = element('input', '', label);
      metronomeBox.type = 'checkbox';
      metronomeBox.checked = options.metronome === 'on';
      element('span', '', label, ' Metronome');
    }

    var tracks = [];
    if (score.tracks.length) {
      var trackList = element('div', 'tw-tracks', app);
      score.tracks.forEach(function (track, index) {
        var file = null;
        var probe = document.createElement('audio');
        track.files.forEach(function (candidate) {
          if (!file && probe.canPlayType(candidate.type)) file = candidate;
        });
        var row = element('div', 'tw-track', trackList);
        element('span', 'tw-track-name', row, track.name || 'Track ' + (index + 1));
        if (!file) {
          element('span', 'tw-track-missing', row, ' (this browser cannot play its audio)');
          return;
        }
        var audio = element('audio', '', row);
        audio.preload = 'auto';
        audio.src = blobUrl(file.bytes, file.type);
        var volume = element('input', 'tw-volume', row);
        volume.type = 'range';
        volume.min = '0';
        volume.max = '1';
        volume.step = '0.05';
        volume.value = '1';
        volume.title = 'Volume';
        volume.addEventListener('input', function () { audio.volume = Number(volume.value); });
        tracks.push(audio);
      });
    }
    var master = tracks.length ? tracks[0] : null;

    // Score views: one page box per page, the picture cropped to it, the
    // bar areas laid over it in thousandths of the page width.
    var scoreBox = element('div', 'tw-score', app);
    var pageWidth = 800 * Number(options.zoom) / 100;
    var views = score.views.map(function (view) {
      var box = element('section', 'tw-view', scoreBox);
      box.hidden = true;
      if (score.views.length > 1) element('h2', 'tw-view-name', box, view.name);
      var frame = view.picture.frame;
      var pictureWidth = frame[2] - frame[0];
      var pictureHeight = frame[3] - frame[1];
      var pages = Math.max(view.pages, view.picture.range[1] - view.picture.range[0] + 1, 1);
      view.areas.forEach(function (area) { pages = Math.max(pages, Math.min(area.page, MAX_PAGES)); });
      var pageHeight = pictureWidth > 0 && pictureHeight > 0 ? pageWidth * pictureHeight / pages / pictureWidth
                                                             : pageWidth * Math.SQRT2;
      var url = view.picture.image ? blobUrl(view.picture.image.bytes, view.picture.image.type) : null;
      var pageBoxes = [];
      for (var p = 0; p < pages; p++) {
        var page = element('div', 'tw-page-box', box);
        page.style.width = pageWidth + 'px';
        page.style.height = pageHeight + 'px';
        setBackground(page, view.background);
        if (url) {
          var img = element('img', 'tw-page', page);
          img.alt = 'Page ' + (p + 1);
          img.src = url;
          img.style.width = pageWidth + 'px';
          img.style.top = (-p * pageHeight) + 'px';
        }
        pageBoxes.push(page);
      }
      var heightUnits = 1000 * pageHeight / pageWidth;
      var areas = view.areas.map(function (area, number) {
        var page = pageBoxes[Math.min(Math.max(area.page, 1), pageBoxes.length) - 1];
        var a = element('div', 'tw-area', page);
        a.dataset.area = String(number + 1);
        var f = area.frame;
        a.style.left = (f[0] / 10) + '%';
        a.style.width = ((f[2] - f[0]) / 10) + '%';
        a.style.top = (100 * f[1] / heightUnits) + '%';
        a.style.height = (100 * (f[3] - f[1]) / heightUnits) + '%';
        a.style.backgroundColor = options.highlightColor;
        a.style.opacity = options.highlightOpacity;
        return a;
      });
      return {box: box, areas: areas, on: null};
    });
    var tabs = element('nav', 'tw-views', null);
    if (score.views.length > 1) scoreBox.insertBefore(tabs, scoreBox.firstChild);
    views.forEach(function (view, index) {
      if (score.views.length > 1) {
        var tab = element('button', 'tw-view-tab', tabs, score.views[index].name || 'View ' + (index + 1));
        tab.type = 'button';
        tab.addEventListener('click', function () { showView(index); });
      }
    });
    var shownView = -1;
    function showView(index) {
      views.forEach(function (view, i) { view.box.hidden = i !== index; });
      shownView = index;
    }
    if (views.length) showView(Math.min(views.length, Math.max(1, Math.round(Number(options.firstView)))) - 1);

    // Lyrics views: the drawn text with one area per syllable.
    var lyricViews = score.lyrics.map(function (lyrics) {
      var box = element('section', 'tw-lyrics', app);
      element('h2', 'tw-lyrics-name', box, lyrics.name);
      var frame = lyrics.picture.frame;
      var width = Math.max(1, frame[2] - frame[0]);
      var height = Math.max(1, frame[3] - frame[1]);
      var page = element('div', 'tw-lyrics-page', box);
      page.style.width = pageWidth + 'px';
      page.style.height = (pageWidth * height / width) + 'px';
      setBackground(page, lyrics.background);
      if (lyrics.picture.image) {
        var img = element('img', 'tw-lyrics-picture', page);
        img.alt = lyrics.name;
        img.src = blobUrl(lyrics.picture.image.bytes, lyrics.picture.image.type);
      }
      var areas = lyrics.areas.map(function (area, number) {
        var a = element('div', 'tw-syllable', page);
        a.dataset.area = String(number + 1);
        var f = area.frame;
        a.style.left = (100 * (f[0] - frame[0]) / width) + '%';
        a.style.width = (100 * (f[2] - f[0]) / width) + '%';
        a.style.top = (100 * (f[1] - frame[1]) / height) + '%';
        a.style.height = (100 * (f[3] - f[1]) / height) + '%';
        a.style.backgroundColor = options.syllableColor;
        a.style.opacity = options.highlightOpacity;
        return a;
      });
      return {times: lyrics.times, areas: areas, on: null};
    });

    // Keyboard or fretboard of one captured staff.
    var keys = [];
    var frets = [];
    var staffChoice = null;
    var board = null;
    var shownStaff = -1;
    function showStaff(index) {
      shownStaff = index;
      keys = [];
      frets = [];
      board.textContent = '';
      var staff = score.staves[index];
      if (staff.fingering === 'fretted' && staff.strings.length) {
        board.className = 'tw-fretboard';
        staff.strings.forEach(function (open, string) {
          var row = element('div', 'tw-string', board);
          frets[string] = [];
          for (var fret = 0; fret <= Math.max(staff.frets, 12); fret++) {
            var cell = element('span', 'tw-fret', row);
            cell.dataset.string = String(string);
            cell.dataset.fret = String(fret);
            cell.dataset.pitch = String(open + fret);
            frets[string][fret] = cell;
          }
        });
      } else {
        board.className = 'tw-keyboard';
        var low = 21;
        var high = 108;
        staff.notes.forEach(function (note) {
          low = Math.min(low, note.pitch);
          high = Math.max(high, note.pitch);
        });
        for (var pitch = low; pitch <= high; pitch++) {
          var black = [1, 3, 6, 8, 10].indexOf(pitch % 12) >= 0;
          var key = element('span', 'tw-key ' + (black ? 'tw-key-black' : 'tw-key-white'), board);
          key.dataset.pitch = String(pitch);
          keys[pitch] = key;
        }
      }
      update(state.time);
    }
    if (score.staves.length && options.showKeyboard === 'yes') {
      var keyboardBox = element('section', 'tw-keys', app);
      if (score.staves.length > 1) {
        staffChoice = element('select', 'tw-staff', keyboardBox);
        score.staves.forEach(function (staff, index) {
          var option = element('option', '', staffChoice, staff.name || 'Staff ' + (index + 1));
          option.value = String(index);
        });
        staffChoice.addEventListener('change', function () { showStaff(Number(staffChoice.value)); });
      }
      board = element('div', 'tw-keyboard', keyboardBox);
    }

    // Embedded files offered for download.
    if (score.files.length) {
      var fileBox = element('section', 'tw-files', app);
      element('h2', '', fileBox, 'Files');
      score.files.forEach(function (file) {
        var type = file.type.replace(/[^A-Za-z0-9]/g, '') || 'bin';
        var link = element('a', 'tw-file', fileBox, (score.filesName || 'score') + '.' + type);
        link.href = blobUrl(file.bytes, 'application/octet-stream');
        link.download = (score.filesName || 'score') + '.' + type;
      });
    }

    // ---- Following the music ----

    var audioContext = null;
    var lastBeatTime = -1;
    function click(accent) {
      var AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      if (!audioContext) audioContext = new AudioContext();
      var oscillator = audioContext.createOscillator();
      var gain = audioContext.createGain();
      oscillator.frequency.value = accent ? 1760 : 1320;
      var at = audioContext.currentTime;
      gain.gain.setValueAtTime(0.4, at);
      gain.gain.exponentialRampToValueAtTime(0.001, at + 0.05);
      oscillator.connect(gain);
      gain.connect(audioContext.destination);
      oscillator.start(at);
      oscillator.stop(at + 0.06);
    }

    function setOn(view, element, className) {
      if (view.on === element) return;
      if (view.on) view.on.classList.remove(className);
      view.on = element;
      if (element) element.classList.add(className);
    }

    function update(ms) {
      state.time = ms;
      var entry = entryAt(score.barTimes, ms);
      var area = entry >= 0 ? score.barTimes[entry].area : 0;
      state.currentArea = area;
      views.forEach(function (view, index) {
        var on = area >= 1 && area <= view.areas.length ? view.areas[area - 1] : null;
        setOn(view, on, 'tw-area-on');
        if (on && index === shownView && state.playing && options.followMusic === 'yes' && on.scrollIntoView) {
          on.scrollIntoView({block: 'nearest'});
        }
      });
      lyricViews.forEach(function (view) {
        var k = entryAt(view.times, ms);
        var number = k >= 0 ? view.times[k].area : 0;
        setOn(view, number >= 1 && number <= view.areas.length ? view.areas[number - 1] : null, 'tw-syllable-on');
      });
      if (board && shownStaff >= 0) lightNotes(score.staves[shownStaff], ms);
      // The beat just reached clicks once; one long passed (a seek, a late
      // frame) stays silent.
      if (metronomeBox && metronomeBox.checked && state.playing) {
        var beat = entryAt(score.beats, ms);
        if (beat >= 0 && score.beats[beat].ms > lastBeatTime && ms - score.beats[beat].ms < 150) {
          lastBeatTime = score.beats[beat].ms;
          click(score.beats[beat].accent);
        }
      }
      slider.value = String(ms);
      var seconds = Math.floor(ms / 1000);
      clockText.textContent = Math.floor(seconds / 60) + ':' + (seconds % 60 < 10 ? '0' : '') + (seconds % 60);
    }

    // The keyboard colour when the page sets one; else the note's own colour,
    // unless that is the black that notes of no chosen colour have.
    var keyboardColourSet = options.keyboardColor !== defaultValue(PARAMETERS.keyboardColor);
    function keyColour(note) {
      if (keyboardColourSet || note.colour.join() === '0,0,0') return options.keyboardColor;
      return hex(note.colour);
    }

    var lit = [];
    function lightNotes(staff, ms) {
      lit.forEach(function (e) {
        e.classList.remove('tw-key-on');
        e.style.backgroundColor = '';
      });
      lit = [];
      staff.notes.forEach(function (note) {
        if (note.start > ms || note.end <= ms) return;
        var e = frets.length ? (frets[note.string] || [])[note.fret] : keys[note.pitch];
        if (!e) return;
        e.classList.add('tw-key-on');
        e.style.backgroundColor = keyColour(note);
        lit.push(e);
      });
    }

    // The clock: the first audio track, or the time since play.
    var clockStart = 0;
    var clockAt = 0;
    function now() {
      if (master) return master.currentTime * 1000;
      if (!state.playing) return clockAt;
      return clockAt + (window.performance.now() - clockStart);
    }

    function tick() {
      if (!state.playing) return;
      var ms = now();
      if (duration && ms >= duration && !master) {
        pause();
        ms = duration;
      }
      tracks.forEach(function (audio) {
        if (audio !== master && Math.abs(audio.currentTime - master.currentTime) > 0.15) audio.currentTime = master.currentTime;
      });
      update(ms);
      window.requestAnimationFrame(tick);
    }

    function play() {
      if (state.playing) return;
      state.playing = true;
      playButton.textContent = 'Pause';
      clockStart = window.performance.now();
      lastBeatTime = now() - 1;
      tracks.forEach(function (audio) {
        var started = audio.play();
        if (started && started.catch) {
          started.catch(function () {
            if (audio === master) pause();
          });
        }
      });
      window.requestAnimationFrame(tick);
    }

    function pause() {
      if (!state.playing) return;
      clockAt = now();
      state.playing = false;
      playButton.textContent = 'Play';
      tracks.forEach(function (audio) { audio.pause(); });
      update(now());
    }

    function seek(ms) {
      ms = Math.max(0, Number(ms) || 0);
      if (duration) ms = Math.min(ms, duration);
      clockAt = ms;
      clockStart = window.performance.now();
      lastBeatTime = ms - 1;
      tracks.forEach(function (audio) { audio.currentTime = ms / 1000; });
      update(ms);
    }

    if (master) {
      master.addEventListener('ended', function () { pause(); });
      master.addEventListener('pause', function () { if (state.playing) pause(); else update(now()); });
    }
    playButton.addEventListener('click', function () {
      if (state.playing) pause();
      else play();
    });
    slider.addEventListener('input', function () { seek(Number(slider.value)); });
    document.addEventListener('keydown', function (event) {
      if (event.key === ' ' && event.target === document.body) {
        event.preventDefault();
        if (state.playing) pause();
        else play();
      }
    });
    window.addEventListener('pagehide', function () {
      urls.forEach(function (url) { window.URL.revokeObjectURL(url); });
    });

    state.seek = seek;
    state.play = play;
    state.pause = pause;
    if (board) showStaff(0);
    update(0);
    if (options.autoplay === 'yes') play();
    return state;
  }

  // ---- Entry points ----

  var api = {parseTlvWeb: parseTlvWeb, dumpLines: dumpLines, unpackBlock: unpackBlock, lzhUnpack: lzhUnpack,
             decodeBase64: decodeBase64, readScore: readScore, readParameters: readParameters,
             PARAMETERS: PARAMETERS};

  if (typeof module !== 'undefined' && module.exports) module.exports = api;

  if (typeof require !== 'undefined' && typeof module !== 'undefined' && require.main === module) {
    var args = process.argv.slice(2);
    if (args.length !== 2 || args[0] !== '--dump') {
      process.stderr.write('usage: node tlvweb_script.js --dump FILE.tlvweb\n');
      process.exit(2);
    }
    var bytes;
    try {
      bytes = new Uint8Array(require('fs').readFileSync(args[1]));
    } catch (e) {
      process.stderr.write('tlvweb_script.js: cannot read "' + args[1] + '": ' + e.message + '\n');
      process.exit(1);
    }
    var parsed = parseTlvWeb(bytes);
    var lines = dumpLines(parsed.tree);
    process.stdout.write(lines.length ? lines.join('\n') + '\n' : '');
    parsed.problems.forEach(function (problem) { process.stderr.write('tlvweb_script.js: ' + problem + '\n'); });
    process.exitCode = parsed.problems.length ? 1 : 0;
    return;
  }

  if (typeof window !== 'undefined' && window.document) {
    var document = window.document;
    var start = function () {
      var source = document.getElementById('tw-data');
      var decoded = decodeBase64(source ? source.textContent : '');
      window.tlvweb = buildPage(document, window, decoded.bytes, decoded.error);
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
    else start();
  }
})(this);
