// Headless Chromium driven through the DevTools protocol on a pipe
// (--remote-debugging-pipe: commands on fd 3, answers on fd 4, each a JSON
// text ended by a 0 byte): no network port and no outside module.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const CANDIDATES = ['/usr/bin/chromium', '/usr/bin/chromium-browser'];

function findChromium() {
  return CANDIDATES.find((p) => fs.existsSync(p)) || null;
}

class Browser {
  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (data) => this.receive(data));
  }

  static launch(binary) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tlvweb-chromium-'));
    const child = spawn(binary, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
      '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
      '--disable-extensions', '--autoplay-policy=no-user-gesture-required', '--remote-debugging-pipe',
      '--user-data-dir=' + profile, 'about:blank',
    ], {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
    return new Browser(child, profile);
  }

  receive(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    let end;
    while ((end = this.buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id && this.waiting.has(message.id)) {
        const {resolve, reject} = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (message.error) reject(new Error(message.error.message));
        else resolve(message.result);
      } else {
        this.listeners.forEach((listener) => listener(message));
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.child.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, {resolve, reject}));
  }

  // A new tab with what it logs: console errors, exceptions, requests and
  // dialogs; before runs ahead of the page's scripts.
  async open(url, before = '') {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = {sessionId, errors: [], requests: [], dialogs: []};
    const loaded = new Promise((resolve) => {
      this.listeners.push((m) => {
        if (m.sessionId !== sessionId) return;
        const p = m.params || {};
        if (m.method === 'Page.loadEventFired') resolve();
        if (m.method === 'Runtime.exceptionThrown') page.errors.push(p.exceptionDetails.text);
        if (m.method === 'Runtime.consoleAPICalled' && p.type === 'error') page.errors.push(JSON.stringify(p.args));
        if (m.method === 'Log.entryAdded' && p.entry.level === 'error') page.errors.push(p.entry.text);
        if (m.method === 'Network.requestWillBeSent') page.requests.push(p.request.url);
        if (m.method === 'Page.javascriptDialogOpening') {
          page.dialogs.push(p.message);
          this.send('Page.handleJavaScriptDialog', {accept: false}, sessionId);
        }
      });
    });
    for (const domain of ['Page', 'Runtime', 'Log', 'Network']) await this.send(domain + '.enable', {}, sessionId);
    // A script of the test that runs before the page's own.
    if (before) await this.send('Page.addScriptToEvaluateOnNewDocument', {source: before}, sessionId);
    await this.send('Page.navigate', {url}, sessionId);
    await loaded;
    page.evaluate = async (expression) => {
      const result = await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true},
                                     sessionId);
      if (result.exceptionDetails) throw new Error(expression + ': ' + JSON.stringify(result.exceptionDetails));
      return result.result.value;
    };
    return page;
  }

  close() {
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.send('Browser.close').catch(() => {});
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 3000);
    return exited.then(() => {
      clearTimeout(timer);
      fs.rmSync(this.profile, {recursive: true, force: true});
    });
  }
}

module.exports = {findChromium, Browser};
