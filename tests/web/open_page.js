// Opens pages in one headless Chromium and prints, as a JSON list, what
// each logged and requested, its title and the natural width of each score
// image it shows; exit 77 without Chromium.
//
//     node open_page.js PAGE.html...
'use strict';
const path = require('path');
const {findChromium, Browser} = require('./chromium_pipe');

async function main() {
  const chromium = findChromium();
  if (!chromium) process.exit(77);
  const browser = Browser.launch(chromium);
  const out = [];
  try {
    for (const page of process.argv.slice(2)) out.push(await view(browser, 'file://' + path.resolve(page)));
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(out) + '\n');
}

async function view(browser, url) {
  {
    const tab = await browser.open(url);
    const pages = await tab.evaluate(`new Promise((resolve) => {
        const images = [...document.querySelectorAll('img.tw-page')];
        Promise.all(images.map((i) => i.decode().then(() => i.naturalWidth, () => 0))).then(resolve);
      })`);
    const title = await tab.evaluate('document.getElementById("tw-title").textContent');
    const requests = tab.requests.filter((r) => r !== url && !r.startsWith('blob:'));
    return {errors: tab.errors, dialogs: tab.dialogs, requests, pages, title};
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
