// Round trips through the command harness as a real process: the same road a page's call takes
// (origin and permission check, extension or dispatcher), without a window. Each run works on a
// private copy of the harness and of the databases beside it, so build/resources stays untouched.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const ROOT = resolve(new URL('../../..', import.meta.url).pathname);
const BUILD = process.env.MORVEX_BUILD_DIR ? resolve(process.env.MORVEX_BUILD_DIR) : join(ROOT, 'build');

let work;
let exe;

before(() => {
  work = mkdtempSync(join(tmpdir(), 'morvex-invoke-'));
  mkdirSync(join(work, 'resources'));
  exe = join(work, 'morvex-invoke');
  copyFileSync(join(BUILD, 'morvex-invoke'), exe);
  for (const db of readdirSync(join(BUILD, 'resources')).filter((f) => f.endsWith('.db'))) {
    copyFileSync(join(BUILD, 'resources', db), join(work, 'resources', db));
  }
});

after(() => rmSync(work, { recursive: true, force: true }));

// One call as a page makes it: { ok, value } with the reply's JSON value, or the failure text.
function invoke(name, args = {}, origin) {
  const argv = [...(origin ? ['--origin', origin] : []), name, typeof args === 'string' ? args : JSON.stringify(args)];
  const r = spawnSync(exe, argv, { cwd: work, encoding: 'utf8', timeout: 30000 });
  assert.ok(r.status === 0 || r.status === 1, `${name} exited with ${r.status}: ${r.stderr}`);
  const out = r.stdout.replace(/\n$/, '');
  return r.status === 0 ? { ok: true, value: JSON.parse(out) } : { ok: false, value: out };
}

function ok(name, args, origin) {
  const r = invoke(name, args, origin);
  assert.ok(r.ok, `${name} failed: ${r.value}`);
  return r.value;
}

function fails(name, args, text, origin) {
  const r = invoke(name, args, origin);
  assert.deepEqual(r, { ok: false, value: text }, `${name} ${JSON.stringify(args)}`);
}

const close = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 1e-6, `${what}: ${actual}, expected ${expected}`);

// The project total: retail × (materials + hardware + labour share of the materials).
const projectTotal = (m, h, labour, retail) => retail * ((m * labour) / 100 + (h + m));

const sum = (lines) => lines.reduce((s, l) => s + l.total_cost, 0);

test('an estimate round trip: create, link, line changes, settings, list and load', () => {
  const user = 'boq-user';
  const panel = (over) => ({
    panel_type: 'side', material_code: 'LDSP_16_white', width: 600, depth: 400, thickness: 16,
    quantity: 2, edge_pattern: '1111', ...over,
  });
  const fitting = (over) => ({ hardware_code: 'Blum_110', quantity: 4, cost_per_unit: 0, ...over });

  // Creation prices from the catalogue where no price is given and keeps one that is.
  const id = ok('boq_create_project', {
    userId: user,
    name: 'Шкаф-купе',
    panels: [panel(), panel({ panel_type: 'back', material_code: 'DVP_3', quantity: 1, edge_pattern: '0000', cost_per_m2: 100 })],
    hardware: [fitting()],
  });
  assert.equal(typeof id, 'number');
  let d = ok('boq_load_project', { projectId: id });
  assert.equal(d.project.status, 'draft');
  assert.equal(d.project.created_at, d.project.updated_at);
  const [side, back] = d.panels;
  close(side.area_m2, 0.24, 'area');
  close(side.cost_per_m2, 540, 'catalogue price');
  close(side.edge_cost, 32 * 2.0 * 2, 'edge cost');
  close(side.total_cost, 0.24 * 540 * 2 + 128, 'side total');
  assert.equal(back.cost_per_m2, 100);
  assert.equal(back.edge_cost, null);
  assert.equal(d.hardware[0].cost_per_unit, 385);
  close(d.project.total_materials_cost, side.total_cost + back.total_cost, 'materials');
  close(d.project.total_hardware_cost, 1540, 'hardware');
  close(d.project.total_cost, projectTotal(side.total_cost + back.total_cost, 1540, 25, 3.5), 'total at creation');

  assert.equal(ok('boq_link_to_model', { projectId: id, modelId: 42, dslJson: '{"cabinet":1}' }), null);

  // A line command prices a panel from the catalogue, whatever price it carries.
  const added = ok('boq_add_panel', { projectId: id, panel: panel({ material_code: 'MDF_16', cost_per_m2: 500, edge_cost: 99 }) });
  assert.ok(![side.id, back.id].includes(added));
  assert.equal(ok('boq_update_panel', { panelId: added, panel: panel({ material_code: 'MDF_16', width: 800 }) }), null);
  assert.equal(ok('boq_delete_panel', { panelId: back.id }), null);
  const hw = ok('boq_add_hardware', { projectId: id, hardware: fitting({ hardware_code: 'Handle_128', quantity: 2 }) });
  assert.equal(ok('boq_update_hardware', { hardwareId: hw, hardware: fitting({ hardware_code: 'Handle_128', cost_per_unit: 12.5 }) }), null);
  assert.equal(ok('boq_delete_hardware', { hardwareId: d.hardware[0].id }), null);

  const total = ok('boq_update_settings', { projectId: id, laborPercent: 10, retailMultiplier: 2 });
  d = ok('boq_load_project', { projectId: id });
  assert.deepEqual(d.panels.map((p) => p.id), [side.id, added]);
  const mdf = d.panels[1];
  close(mdf.area_m2, 0.32, 'changed area');
  close(mdf.cost_per_m2, 1150, 'catalogue price, not the one sent');
  close(mdf.edge_cost, 55 * 2.4 * 2, 'changed edge cost');
  assert.deepEqual(d.hardware.map((h) => [h.id, h.cost_per_unit, h.total_cost]), [[hw, 12.5, 50]]);
  assert.deepEqual(
    [d.project.status, d.project.linked_model_id, d.project.linked_dsl_json, d.project.labor_percent, d.project.retail_multiplier],
    ['modeled', 42, '{"cabinet":1}', 10, 2],
  );
  close(d.project.total_materials_cost, sum(d.panels), 'materials after line changes');
  close(d.project.total_hardware_cost, 50, 'hardware after line changes');
  close(total, projectTotal(sum(d.panels), 50, 10, 2), 'total answered by the settings');
  assert.equal(d.project.total_cost, total);

  const other = ok('boq_create_project', { userId: user, name: 'Archived', panels: [], hardware: [], laborPercent: 0 });
  assert.notEqual(other, id);
  assert.equal(ok('boq_delete_project', { projectId: other }), null);
  assert.deepEqual(ok('boq_list_projects', { userId: user }), [
    { id, name: 'Шкаф-купе', status: 'modeled', total_cost: total, created_at: d.project.created_at, panel_count: 2, hardware_count: 1 },
  ]);
  assert.equal(ok('boq_load_project', { projectId: other }).project.status, 'archived');
  assert.deepEqual(ok('boq_list_projects', { userId: 'nobody' }), []);

  // Failures reach the page as bare texts, and the first argument in reading order decides.
  for (const [name, args, text] of [
    ['boq_add_panel', { panel: { width: 'wide' } }, 'invalid args `projectId` for command `boq_add_panel`: command boq_add_panel missing required key projectId'],
    ['boq_load_project', { projectId: 999999 }, 'Query returned no rows'],
    ['boq_delete_panel', { panelId: 999999 }, 'Query returned no rows'],
    ['boq_update_hardware', { hardwareId: 999999, hardware: fitting() }, 'Query returned no rows'],
    ['boq_update_settings', { projectId: 999999, laborPercent: 10, retailMultiplier: 2 }, 'Query returned no rows'],
  ]) {
    fails(name, args, text);
  }
  assert.equal(ok('boq_load_project', { projectId: id }).project.total_cost, total, 'failed calls changed nothing');
});

test('the knowledge base: questionnaire, answers, configuration, active rules and reset', () => {
  const questions = ok('load_onboarding_questions', { ignored: true });
  assert.ok(questions.length > 0);
  const ascending = (xs) => xs.every((x, i) => i === 0 || xs[i - 1].order_index <= x.order_index);
  assert.ok(ascending(questions), 'questions in questionnaire order');
  for (const q of questions) assert.ok(ascending(q.options), `options of ${q.question_id} in order`);
  const option = (qid, oid) => {
    const q = questions.find((x) => x.question_id === qid);
    assert.ok(q?.options.some((o) => o.option_id === oid), `${qid} offers ${oid}`);
    return oid;
  };

  const all = ok('get_active_global_rules', {});
  assert.ok(all.length > 0 && all.every((r) => r.is_active));
  assert.ok(all.every((r, i) => i === 0 || all[i - 1].priority >= r.priority), 'highest priority first');
  const ids = (rules) => rules.map((r) => r.rule_id).sort();

  const user = 'kb-user';
  const expected = {
    parameters: {
      carcass_material: 'PLYWOOD',
      carcass_thickness_mm: '16',
      rule_edge_visible_2mm_enabled: 'false',
      rule_carcass_thickness_min_enabled: 'true',
    },
    enabled_rules: ['carcass_thickness_min'],
    disabled_rules: ['edge_visible_2mm'],
  };
  const answers = {
    carcass_material: option('carcass_material', 'carcass_material_plywood'),
    carcass_thickness: option('carcass_thickness', 'carcass_thickness_16'),
  };
  assert.deepEqual(ok('submit_onboarding_answers', { userId: user, answers }), expected);
  assert.deepEqual(ok('get_user_configuration', { userId: user }), expected);

  // A switched-off rule leaves the user's list; absent or null means no user.
  assert.deepEqual(ids(ok('get_active_global_rules', { userId: user })), ids(all.filter((r) => r.rule_id !== 'edge_visible_2mm')));
  assert.deepEqual(ok('get_active_global_rules', { userId: null }), all);

  assert.equal(ok('reset_user_configuration', { userId: user }), null);
  assert.deepEqual(ok('get_user_configuration', { userId: user }), { parameters: {}, enabled_rules: [], disabled_rules: [] });
  assert.deepEqual(ids(ok('get_active_global_rules', { userId: user })), ids(all));

  for (const [name, args, text] of [
    ['submit_onboarding_answers', { userId: user, answers: { carcass_material: 5 } },
      'invalid args `answers` for command `submit_onboarding_answers`: invalid type: integer `5`, expected a string'],
    ['submit_onboarding_answers', { userId: user, answers: [] },
      'invalid args `answers` for command `submit_onboarding_answers`: invalid type: sequence, expected a map'],
    ['get_active_global_rules', { userId: 5 },
      'invalid args `userId` for command `get_active_global_rules`: invalid type: integer `5`, expected a string'],
    ['get_user_configuration', {},
      'invalid args `userId` for command `get_user_configuration`: command get_user_configuration missing required key userId'],
  ]) {
    fails(name, args, text);
  }
  assert.deepEqual(ok('get_user_configuration', { userId: user }).parameters, {}, 'a refused submission stores nothing');
});

test('permissions without a window: refused, unknown and scoped calls', () => {
  const pattern = '^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+';
  const regex = `Scoped command argument at position 0 was found, but failed regex validation ${pattern}`;
  // The harness has no system handler: a call that passed its scope check ends with this text.
  const passed = 'no system handler in the command harness';
  const file = join(work, 'acl', 'x.txt');
  for (const [name, args, origin, text] of [
    ['plugin:fs|remove', { path: file }, undefined, 'Command plugin:fs|remove not allowed by ACL'],
    ['plugin:fs|write_text_file', { path: file, data: [] }, undefined, 'Command plugin:fs|write_text_file not allowed by ACL'],
    ['plugin:shell|execute', {}, undefined, 'Command plugin:shell|execute not allowed by ACL'],
    ['boq_list_projects', { userId: 'u' }, 'https://example.com', 'Command boq_list_projects not allowed by ACL'],
    ['plugin:fs|scope-app-index', {}, undefined, 'Command scope-app-index not found'],
    ['boq_load_projects', {}, undefined, 'Command boq_load_projects not found'],
    ['BOQ_LOAD_PROJECT', { projectId: 1 }, undefined, 'Command BOQ_LOAD_PROJECT not found'],
    ['plugin:fs|read_text_file', { path: '/etc/hostname' }, undefined, 'forbidden path: /etc/hostname'],
    ['plugin:opener|open_url', { url: 'HTTPS://EXAMPLE.COM' }, undefined, 'Not allowed to open url HTTPS://EXAMPLE.COM'],
    ['plugin:opener|open_url', { url: 'ftp://example.com' }, undefined, 'Not allowed to open url ftp://example.com'],
    ['plugin:opener|open_url', { url: 'https://example.com', with: 'firefox' }, undefined, 'Not allowed to open url https://example.com with firefox'],
    ['plugin:opener|open_url', { url: 'mailto:' }, undefined, passed],
    ['plugin:shell|open', { path: 'https://a' }, undefined, regex],
    ['plugin:shell|open', { path: 'HTTPS://ab' }, undefined, regex],
    ['plugin:shell|open', { path: 'ftp://example.com' }, undefined, regex],
    ['plugin:shell|open', { path: 'https://ab' }, undefined, passed],
    ['plugin:shell|open', { path: 'mailto:a@b' }, undefined, passed],
  ]) {
    fails(name, args, text, origin);
  }
  assert.equal(existsSync(file), false);
  assert.equal(ok('plugin:app|version', {}), '0.1.0');
});

test('text files and the Bazis exchange answer as a page would see them', () => {
  const file = join(work, 'exchange-scripts', 'input', 'zelk_17.js');
  assert.equal(ok('write_text_file', { path: file, content: 'AddPanel("Боковина");\n' }), null);
  assert.equal(ok('read_text_file', { path: file }), 'AddPanel("Боковина");\n');
  writeFileSync(join(work, 'cp1251.txt'), Buffer.from([0xcf, 0xe0, 0xed, 0xe5, 0xeb, 0xfc]));
  const blocker = join(work, 'blocker');
  writeFileSync(blocker, '');
  for (const [name, args, text] of [
    ['read_text_file', { path: join(work, 'missing.txt') }, `read ${join(work, 'missing.txt')}: No such file or directory (os error 2)`],
    ['read_text_file', { path: join(work, 'cp1251.txt') }, `read ${join(work, 'cp1251.txt')}: stream did not contain valid UTF-8`],
    ['write_text_file', { path: join(blocker, 'a.txt'), content: '' }, 'mkdir: File exists (os error 17)'],
    ['write_text_file', { path: file }, 'invalid args `content` for command `write_text_file`: command write_text_file missing required key content'],
  ]) {
    fails(name, args, text);
  }

  const dir = join(work, 'exchange', 'job');
  const status = join(dir, 'status.json');
  const dsl = { panels: [{ w: 600 }], name: 'Шкаф' };
  assert.equal(ok('bazis_write_input', { exchangeDir: dir, dsl }), join(dir, 'input.json'));
  assert.deepEqual(JSON.parse(readFileSync(join(dir, 'input.json'), 'utf8')), dsl);

  // No status: the timeout record after the one-second floor, with the seconds as sent.
  assert.deepEqual(ok('bazis_poll_status', { exchangeDir: dir, timeoutSecs: 0 }), {
    status: 'timeout', message: 'no status after 0s', model_path: null, screenshot_path: null,
  });
  writeFileSync(status, JSON.stringify({ status: 'done', model_path: '/m/1.b3d', extra: { a: [1] } }));
  assert.deepEqual(ok('bazis_poll_status', { exchangeDir: dir, timeoutSecs: 5 }), {
    status: 'done', message: null, model_path: '/m/1.b3d', screenshot_path: null,
  });
  writeFileSync(status, '{"status":');
  assert.match(invoke('bazis_poll_status', { exchangeDir: dir, timeoutSecs: 5 }).value, /^parse status\.json: /);
  // Sent as written: JSON.stringify would turn 30.0 into 30.
  fails('bazis_poll_status', `{"exchangeDir":${JSON.stringify(dir)},"timeoutSecs":30.0}`,
    'invalid args `timeoutSecs` for command `bazis_poll_status`: invalid type: floating point `30.0`, expected u64');

  // A new input clears the old status; the clean-up removes both and never fails.
  ok('bazis_write_input', { exchangeDir: dir, dsl: null });
  assert.equal(existsSync(status), false);
  writeFileSync(status, '{"status":"running"}');
  assert.equal(ok('bazis_cleanup', { exchangeDir: dir }), null);
  assert.deepEqual(readdirSync(dir), []);
  assert.equal(ok('bazis_cleanup', { exchangeDir: join(work, 'no-such-folder') }), null);
});

test('the token store refuses a NUL in a key or a value before it touches the keyring', () => {
  for (const [name, args] of [
    ['plugin:secret-store|set', { key: 'zelk_token\u0000x', value: 'v' }],
    ['plugin:secret-store|set', { key: 'zelk_token', value: 'ab\u0000cd' }],
    ['plugin:secret-store|remove', { key: 'zelk_token\u0000junk' }],
    ['plugin:secret-store|get', { key: 'zelk_token\u0000' }],
  ]) {
    fails(name, args, 'argument contains a NUL character');
  }
});
