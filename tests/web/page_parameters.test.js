// The page parameters: the list delivered as "tlvweb_commands.txt" and the
// player's own table agree, and the header's "key=value;" text is read
// into valid values only.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const {player, dataFolder} = require('./web_test_support');

// Lines as the parameter dialog reads them: no empty or '#' lines; fields
// separated by ';' or '=' before the first '|', descriptions after it.
function commandLines(text) {
  return text.split(/\r\n|\r|\n/).filter((line) => line && line[0] !== '#').map((line) => {
    const bar = line.indexOf('|');
    const head = (bar < 0 ? line : line.slice(0, bar)).replace(/[\x00-\x1f\x7b-\xff]/g, '');
    return {fields: head.split(/[;=]/), descriptions: bar < 0 ? [] : line.slice(bar + 1).split('|')};
  });
}

test('the command list and the player know the same parameters', () => {
  const lines = commandLines(fs.readFileSync(path.join(dataFolder, 'tlvweb_commands.txt'), 'latin1'));
  const listed = {};
  for (const {fields, descriptions} of lines) {
    assert.ok(descriptions.length > 0 && descriptions[0].length > 0, fields[0] + ' has a description');
    assert.ok(Buffer.byteLength(fields.join(';') + '|' + descriptions.join('|')) < 256, fields[0] + ' fits a line');
    if (fields[0][0] === '!') continue;
    const [key, type, ...rest] = fields;
    listed[key] = ['$STRING', '$NUMBER', '$COLOR'].includes(type)
        ? {type, value: rest[0], ...(type === '$NUMBER' ? {min: Number(rest[1]), max: Number(rest[2])} : {})}
        : {type: 'choice', choices: [type, ...rest]};
  }
  assert.deepStrictEqual(listed, JSON.parse(JSON.stringify(player.PARAMETERS)));
});

test('header commands', async (t) => {
  const defaults = player.readParameters('');
  const cases = [
    {commands: 'highlightColor=#00ff80;', key: 'highlightColor', value: '#00FF80'},
    {commands: 'highlightColor=00ff80;', key: 'highlightColor', value: '#00FF80'},
    {commands: 'highlightColor=red;', key: 'highlightColor', value: defaults.highlightColor},
    {commands: 'highlightColor=#00FF80" onload="x;', key: 'highlightColor', value: defaults.highlightColor},
    {commands: 'zoom=1000;', key: 'zoom', value: '400'},
    {commands: 'zoom=62,5;', key: 'zoom', value: '62.5'},
    {commands: 'zoom=;', key: 'zoom', value: '100'},
    {commands: 'zoom=big;', key: 'zoom', value: '100'},
    {commands: 'firstView=2;autoplay=YES;', key: 'autoplay', value: 'yes'},
    {commands: 'firstView=2;autoplay=YES;', key: 'firstView', value: '2'},
    {commands: 'autoplay=maybe;', key: 'autoplay', value: 'no'},
    {commands: 'toString=1;__proto__=2;', key: 'metronome', value: 'off'},
  ];
  for (const c of cases) {
    await t.test(`${c.commands} -> ${c.key}`, () => {
      assert.strictEqual(player.readParameters(c.commands)[c.key], c.value);
    });
  }
});
