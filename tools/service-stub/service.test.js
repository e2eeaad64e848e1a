import test from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import { startStub, call, signIn } from './support.js';
import { TRANSCRIPT_TEXT } from './server.js';

// The codes the estimate rules produce and the store prices.
const MATERIAL_CODES = new Set(['LDSP_16_white', 'LDSP_18_white', 'LDSP_25_white', 'LDSP_16_wood', 'MDF_16', 'MDF_18', 'MDF_16_glossy', 'DVP_3', 'DVP_6', 'HDF_3_white']);
const HARDWARE_CODES = new Set(['SH_F18', 'Blum_110', 'Blum_95_corner', 'Hettich_110', 'Boyard_110', 'Tandem_450', 'Tandem_500', 'Ball_450', 'Handle_128', 'Handle_hidden', 'Leg_100', 'Leg_hidden']);

test('generation', async (t) => {
  const { url, close } = await startStub();
  t.after(close);
  const { token } = await signIn(url, 'gen@example.com');

  await t.test('answers a model, a script, a provider and a numeric id, chosen from the text', async () => {
    const cases = [
      ['Шкаф-купе 2000x600x2400', 'wardrobe', { W: 2000, H: 2400, D: 600 }],
      ['гардеробный шкаф 2400×2700×600, 4 двери', 'wardrobe', { W: 2400, H: 2700, D: 600 }],
      ['Стеновая панель MDF 18mm', 'wall_panel', { D: 18 }],
      ['Кухня 3000 на 850 на 600', 'kitchen', { W: 3000, H: 850, D: 600 }],
      ['Кухонный остров 2000x900x1000', 'kitchen_island', { W: 2000, H: 1000, D: 900 }],
      ['Тумба под раковину 60 см', 'vanity', { W: 600 }],
      ['ТВ тумба 1600x450x400', 'tv_unit', { W: 1600, H: 450, D: 400 }],
      ['Стеллаж с полками 1.2x2x0.4 м', 'shelf', { W: 1200, H: 2000, D: 400 }],
      ['Шкаф ширина 1200, высота 2400, глубина 600, ЛДСП 18 мм', 'wardrobe', { W: 1200, H: 2400, D: 600 }],
    ];
    let lastId = 0;
    for (const [text, type, dims] of cases) {
      const res = await call(url, 'POST', '/generate', { token, body: { text } });
      assert.equal(res.status, 200, text);
      const { dsl, js, provider, generationId } = res.json;
      assert.equal(dsl.type, type, text);
      for (const [k, v] of Object.entries(dims)) assert.equal(dsl.dimensions[k], v, `${text}: ${k}`);
      for (const k of ['W', 'H', 'D']) assert.ok(dsl.dimensions[k] > 0, `${text}: ${k}`);
      assert.ok(['v5', 'legacy'].includes(dsl.api));
      assert.ok(MATERIAL_CODES.has(dsl.materials[0].code), text);
      assert.equal(typeof dsl.materials[0].thickness, 'number');
      for (const h of dsl.hardware) {
        assert.ok(HARDWARE_CODES.has(h.code), `${text}: ${h.code}`);
        assert.ok(Number.isInteger(h.quantity) && h.quantity > 0);
      }
      for (const s of dsl.sections) {
        for (const k of ['width', 'shelves', 'drawers', 'doors']) assert.ok(Number.isInteger(s[k]) && s[k] >= 0, `${text}: ${k}`);
      }
      if (dsl.sections.length) {
        assert.equal(dsl.sections.reduce((sum, s) => sum + s.width, 0), dsl.dimensions.W, text);
      }
      assert.equal(dsl.metadata.model_type, type);
      assert.equal(dsl.objects, undefined, 'a top-level objects list would send the estimate down the reference-model rules');
      assert.equal(typeof js, 'string');
      assert.doesNotThrow(() => new Function(js), text);
      assert.ok(js.includes(`${generationId}`));
      assert.equal(typeof provider, 'string');
      assert.ok(Number.isSafeInteger(generationId) && generationId > lastId);
      lastId = generationId;
    }
  });

  await t.test('a model the estimate rules turn into sensible lines', async () => {
    const { dsl } = (await call(url, 'POST', '/generate', { token, body: { text: 'Шкаф 1800x2400x600, 4 двери, 3 ящика' } })).json;
    assert.equal(dsl.sections.reduce((s, x) => s + x.doors, 0), 4);
    assert.equal(dsl.sections.reduce((s, x) => s + x.drawers, 0), 3);
    assert.ok(dsl.sections.every((s) => s.shelves > 0));
  });

  await t.test('text costs 10 credits, a photo 15, each written to the history', async () => {
    const before = (await call(url, 'GET', '/credits', { token })).json.balance;
    await call(url, 'POST', '/generate', { token, body: { text: 'полка 800' } });
    const photo = await call(url, 'POST', '/generate', { token, body: { text: '', imageBase64: Buffer.from('jpeg').toString('base64') } });
    assert.equal(photo.status, 200);
    assert.equal(photo.json.dsl.type, 'wardrobe');
    assert.equal((await call(url, 'GET', '/credits', { token })).json.balance, before - 25);
    const [last, previous] = (await call(url, 'GET', '/credits/transactions', { token })).json.items;
    assert.deepEqual([last.kind, last.amount, last.balance_after], ['consumption', -15, before - 25]);
    assert.deepEqual([previous.kind, previous.amount], ['consumption', -10]);
  });

  await t.test('refuses an empty request and a malformed image', async () => {
    for (const body of [{ text: '   ' }, {}, { text: 'шкаф', imageBase64: 'data:image/png;base64,AAAA' }, { text: 'шкаф', imageBase64: 7 }]) {
      const res = await call(url, 'POST', '/generate', { token, body });
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(typeof res.json.error, 'string');
    }
  });
});

test('generation without enough credits is refused and charges nothing', async (t) => {
  const { url, close } = await startStub({ startingBalance: 12 });
  t.after(close);
  const { token } = await signIn(url, 'poor@example.com');
  assert.equal((await call(url, 'POST', '/generate', { token, body: { text: 'шкаф' } })).status, 200);
  const refused = await call(url, 'POST', '/generate', { token, body: { text: 'шкаф' } });
  assert.equal(refused.status, 402);
  assert.match(refused.json.error, /кредит/);
  assert.equal((await call(url, 'GET', '/credits', { token })).json.balance, 2);
});

const DXF = [
  '0', 'SECTION', '2', 'HEADER',
  '9', '$INSUNITS', '70', '4',
  '9', '$EXTMIN', '10', '0.0', '20', '0.0', '30', '0.0',
  '9', '$EXTMAX', '10', '1800.0', '20', '2400.0', '30', '0.0',
  '0', 'ENDSEC',
  '0', 'SECTION', '2', 'ENTITIES',
  '0', 'LINE', '8', '0', '10', '0', '20', '0', '11', '1800', '21', '2400',
  '0', 'TEXT', '8', '0', '10', '100', '20', '100', '40', '50', '1', 'Шкаф-купе, 3 двери, ЛДСП 16 мм, глубина 600',
  '0', 'ENDSEC', '0', 'EOF', '',
].join('\r\n');

function pdfWith(content) {
  const stream = deflateSync(Buffer.from(content, 'latin1'));
  return Buffer.concat([
    Buffer.from(`%PDF-1.4\n4 0 obj\n<< /Length ${stream.length} /Filter /FlateDecode >>\nstream\n`, 'latin1'),
    stream,
    Buffer.from('\nendstream\nendobj\n%%EOF\n', 'latin1'),
  ]).toString('base64');
}

test('technical-task analysis', async (t) => {
  const { url, close } = await startStub();
  t.after(close);
  const { token } = await signIn(url, 'tz@example.com');

  const briefShape = (brief) => {
    assert.ok(brief.confidence >= 0 && brief.confidence <= 1);
    assert.equal(typeof brief.furniture_type, 'string');
    for (const k of ['width_mm', 'height_mm', 'depth_mm']) assert.ok(k in brief.dimensions);
    for (const k of ['sections', 'features', 'constraints']) assert.ok(Array.isArray(brief[k]), k);
    assert.equal(typeof brief.summary_ru, 'string');
    assert.equal(typeof brief.prompt_for_generator, 'string');
  };

  await t.test('a DXF is read from its extents and texts', async () => {
    const res = await call(url, 'POST', '/analyze-tz', { token, body: { kind: 'dxf', dxfText: DXF } });
    assert.equal(res.status, 200, res.text);
    const { brief } = res.json;
    briefShape(brief);
    assert.equal(brief.furniture_type, 'wardrobe');
    assert.deepEqual(brief.dimensions, { width_mm: 1800, height_mm: 2400, depth_mm: 600 });
    assert.ok(brief.sections.some((s) => s.count === 3 && s.type === 'двери'));
    assert.match(brief.prompt_for_generator, /1800×2400×600/);
    // The brief's prompt, sent on, gives the model it describes.
    const gen = await call(url, 'POST', '/generate', { token, body: { text: brief.prompt_for_generator } });
    assert.equal(gen.json.dsl.type, 'wardrobe');
    assert.deepEqual(gen.json.dsl.dimensions, { W: 1800, H: 2400, D: 600 });
  });

  await t.test('a PDF is read from its compressed page text', async () => {
    const pdfBase64 = pdfWith('BT /F1 12 Tf 72 720 Td (Kitchen 3200x850x600) Tj ET');
    const res = await call(url, 'POST', '/analyze-tz', { token, body: { kind: 'pdf', pdfBase64 } });
    assert.equal(res.status, 200, res.text);
    briefShape(res.json.brief);
    assert.equal(res.json.brief.furniture_type, 'kitchen');
    assert.deepEqual(res.json.brief.dimensions, { width_mm: 3200, height_mm: 850, depth_mm: 600 });
  });

  await t.test('a PDF without readable text still gives a brief', async () => {
    const res = await call(url, 'POST', '/analyze-tz', { token, body: { kind: 'pdf', pdfBase64: pdfWith('q 1 0 0 1 0 0 cm Q') } });
    assert.equal(res.status, 200);
    briefShape(res.json.brief);
    assert.equal(res.json.brief.furniture_type, 'other');
  });

  await t.test('refuses what it cannot read', async () => {
    const cases = [
      [{ kind: 'pdf', pdfBase64: Buffer.from('hello').toString('base64') }, 422],
      [{ kind: 'pdf' }, 422],
      [{ kind: 'dxf', dxfText: 'just text' }, 422],
      [{ kind: 'dwg' }, 400],
    ];
    for (const [body, status] of cases) {
      const res = await call(url, 'POST', '/analyze-tz', { token, body });
      assert.equal(res.status, status, JSON.stringify(body));
      assert.equal(typeof res.json.error, 'string');
    }
  });
});

const STANDARDS_EXAMPLE = 'Работаю на ЛДСП 18 мм, задняя стенка МДФ 6 в паз, всё на эксцентриках SH_F18, никаких конфирматов. Цоколь 100 мм отдельный, ножки не ставим. Кромка ABS 0.4. Для шкафов купе двери Aristo, ящики Blum Tandembox. Для кухонь — петли Blum на 40 мм, столешница постформинг…';

test('standards and transcription', async (t) => {
  const { url, close } = await startStub();
  t.after(close);
  const { token } = await signIn(url, 'std@example.com');

  await t.test('a new user is neither onboarded nor skipped', async () => {
    const res = await call(url, 'GET', '/standards', { token });
    assert.equal(res.status, 200);
    assert.equal(res.json.onboarded, false);
    assert.equal(res.json.skipped, false);
    assert.equal(res.json.standards, null);
  });

  await t.test('onboarding parses the text into a standards record', async () => {
    const res = await call(url, 'POST', '/standards/onboard', { token, body: { text: `  ${STANDARDS_EXAMPLE}\n`, source: 'voice' } });
    assert.equal(res.status, 200);
    const s = res.json.standards;
    assert.equal(s.carcass_material, 'ЛДСП 18 мм');
    assert.equal(s.fastener, 'эксцентрик SH_F18');
    assert.deepEqual(s.back_panel, { material: 'МДФ 6 мм', mount: 'в паз' });
    assert.deepEqual(s.plinth, { type: 'отдельный', height: 100 });
    assert.equal(s.edge, 'ABS 0.4');
    assert.deepEqual(s.prohibitions, ['никаких конфирматов', 'ножки не ставим']);
    assert.deepEqual(s.type_specific.wardrobe, { doors: 'Aristo', drawers: 'Blum Tandembox' });
    assert.deepEqual(s.type_specific.kitchen, { hinges: 'Blum на 40 мм', countertop: 'постформинг' });
    const status = (await call(url, 'GET', '/standards', { token })).json;
    assert.equal(status.onboarded, true);
    assert.equal(status.source, 'voice');
    assert.equal(status.raw_text, STANDARDS_EXAMPLE);
    assert.deepEqual(status.standards, s);
  });

  await t.test('PUT replaces the text; skip is remembered', async () => {
    const res = await call(url, 'PUT', '/standards', { token, body: { text: 'Кромка ПВХ 2 мм', source: 'text' } });
    assert.equal(res.status, 200);
    assert.equal(res.json.standards.edge, 'ПВХ 2 мм');
    assert.equal(res.json.standards.carcass_material, null);
    assert.equal((await call(url, 'POST', '/standards/skip', { token })).status, 200);
    const status = (await call(url, 'GET', '/standards', { token })).json;
    assert.deepEqual([status.skipped, status.raw_text, status.source], [true, 'Кромка ПВХ 2 мм', 'text']);
  });

  await t.test('refuses an empty text or an unknown source', async () => {
    for (const body of [{ text: '  ', source: 'text' }, { text: 'ЛДСП', source: 'fax' }]) {
      for (const [method, path] of [['PUT', '/standards'], ['POST', '/standards/onboard']]) {
        assert.equal((await call(url, method, path, { token, body })).status, 400, `${method} ${JSON.stringify(body)}`);
      }
    }
  });

  await t.test('a recording in a recorder\'s container gives the fixed text; empty or unreadable bytes are refused', async () => {
    const recording = (head, at = 0) => {
      const bytes = Buffer.alloc(2048, 1);
      bytes.write(head, at, 'latin1');
      return bytes;
    };
    const cases = [
      ['audio/mp4; codecs=mp4a', recording('ftypmp42', 4), 200, 'mp4'],
      ['audio/webm;codecs=opus', recording('\x1a\x45\xdf\xa3'), 200, 'webm'],
      ['audio/ogg', recording('OggS'), 200, 'ogg'],
      ['audio/wav', Buffer.concat([recording('RIFF').subarray(0, 8), recording('WAVE')]), 200, 'wav'],
      ['multipart/form-data; boundary=x', Buffer.alloc(2048, 1), 200, 'multipart'],
      ['audio/webm', Buffer.alloc(2048, 0), 415],
      ['audio/webm', Buffer.alloc(0), 400],
    ];
    for (const [type, body, status] of cases) {
      const res = await call(url, 'POST', '/standards/transcribe', { token, headers: { 'content-type': type }, body });
      assert.equal(res.status, status, type);
      if (status === 200) assert.deepEqual(res.json, { text: TRANSCRIPT_TEXT });
      else assert.ok(res.json.error);
    }
    const { items } = (await call(url, 'GET', '/__test/recordings')).json;
    const heard = cases.filter((c) => c[2] === 200);
    assert.deepEqual(items, heard.map(([type, body, , container]) => ({ type, size: body.length, container })));
  });
});

test('an armed delay holds answers back so they can arrive out of order', async (t) => {
  const { url, close } = await startStub();
  t.after(close);
  const { token } = await signIn(url, 'delay@example.com');
  assert.equal((await call(url, 'POST', '/__test/delay', { body: { path: '/generate', ms: 400 } })).status, 200);
  const order = [];
  const first = call(url, 'POST', '/generate', { token, body: { text: 'Шкаф' } }).then((r) => order.push(['first', r.status]));
  await new Promise((r) => setTimeout(r, 50));
  const second = call(url, 'POST', '/generate', { token, body: { text: 'Кухня' } }).then((r) => order.push(['second', r.status]));
  await Promise.all([first, second]);
  assert.deepEqual(order, [['second', 200], ['first', 200]]);
  for (const body of [{ path: '/generate', ms: -1 }, { path: '/generate', ms: 1.5 }, { path: 'generate', ms: 1 }, { path: '/__test/reset', ms: 1 }]) {
    assert.equal((await call(url, 'POST', '/__test/delay', { body })).status, 400, JSON.stringify(body));
  }
});
