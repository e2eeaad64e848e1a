// What the pages reach of the desktop: the clipboard (copying on a click works; reading, or
// writing without a user's action, is refused) and the file manager (existing items only).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeHome } from './webdriver.mjs';

test('page script copies on a click but cannot read the clipboard or copy by itself', async () => {
  const home = makeHome();
  const d = await Driver.start(home.env);
  const s = await d.open();
  try {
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
    const found = await s.call('POST', '/element', { using: 'css selector', value: '#copy-test' });
    const id = Object.values(found)[0];
    await s.call('POST', `/element/${id}/click`, {});
    await s.waitFor('window.__copied !== undefined');
    assert.equal(await s.run('return window.__copied;'), 'ok');
  } finally {
    await s.close();
    d.stop();
  }
});

test('revealing shows only an existing item and never hands a URL to the system', async () => {
  const home = makeHome();
  const d = await Driver.start(home.env);
  const s = await d.open();
  try {
    for (const path of ['https://example.com/page', 'mailto:someone@example.com', `${home.home}/missing.js`]) {
      await assert.rejects(s.invoke('plugin:opener|reveal_item_in_dir', { path }), {
        message: 'No such file or directory (os error 2)',
      });
    }
    await assert.rejects(s.invoke('plugin:opener|reveal_item_in_dir', { path: `${home.home}\u0000/x` }), {
      message: 'path contains a NUL character',
    });
  } finally {
    await s.close();
    d.stop();
  }
});
