// What the pages reach of the desktop: the clipboard (copying on a click works; reading, or
// writing without a user's action, is refused) and the file manager (existing items only).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, withDriver } from './webdriver.mjs';

test('page script copies on a click but cannot read the clipboard or copy by itself', async () => {
  await withDriver(makeHome().env, async (d) => {
    const s = await d.open();
    await assert.rejects(s.page('return await navigator.clipboard.readText();'));
    await assert.rejects(s.page('await navigator.clipboard.writeText("unasked");'));
    assert.equal(await s.run('return document.execCommand("paste");'), false);

    await s.run(`
      const b = document.createElement('button');
      b.id = 'copy-test';
      b.textContent = 'copy';
      b.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999;width:80px;height:40px';
      b.onclick = () => navigator.clipboard.writeText('Шкаф 600').then(() => { window.__copied = 'ok'; },
                                                                     (e) => { window.__copied = String(e); });
      document.body.appendChild(b);
    `);
    await s.click('#copy-test');
    await s.waitFor('window.__copied !== undefined');
    assert.equal(await s.run('return window.__copied;'), 'ok');
  });
});

test('revealing shows only an existing item and never hands a URL to the system', async () => {
  const home = makeHome();
  await withDriver(home.env, async (d) => {
    const s = await d.open();
    for (const path of ['https://example.com/page', 'mailto:someone@example.com', `${home.home}/missing.js`]) {
      await assert.rejects(s.invoke('plugin:opener|reveal_item_in_dir', { path }), {
        message: 'No such file or directory (os error 2)',
      });
    }
    await assert.rejects(s.invoke('plugin:opener|reveal_item_in_dir', { path: `${home.home}\u0000/x` }), {
      message: 'path contains a NUL character',
    });
  });
});
