// Reading a designer's free-text description of production standards into a Standards record.
// Keyword rules over clauses: crude, but deterministic, which is what tests need.

const NEGATION = /^(никаких|никогда|не\s|без\s|запрещ|нельзя)|\sне\s(ставим|используем|делаем|применяем)/;

const KINDS = [
  ['wardrobe', /шкаф|купе|гардероб/],
  ['kitchen', /кухн|кухон/],
  ['vanity', /ванн|тумб/],
  ['shelf', /стеллаж/],
];

const SETTINGS = [
  ['doors', /двер/],
  ['drawers', /ящик/],
  ['hinges', /петл/],
  ['countertop', /столешниц/],
  ['handles', /ручк/],
  ['facade', /фасад/],
];

const cap = (s) => s.trim().replace(/\s+/g, ' ');

function boardName(clause) {
  const m = /(лдсп|мдф|двп|хдф|hdf|фанер\S*|дсп)\s*(\d+(?:[.,]\d+)?)?\s*(мм)?/i.exec(clause);
  if (!m) return null;
  return `${m[1].toUpperCase().replace('ФАНЕР', 'Фанер')}${m[2] ? ` ${m[2]} мм` : ''}`;
}

export function parseStandards(text) {
  const std = {
    carcass_material: null,
    fastener: null,
    back_panel: { material: null, mount: null },
    plinth: { type: null, height: null },
    edge: null,
    prohibitions: [],
    type_specific: null,
    raw_notes: null,
  };
  const notes = [];
  // One clause; `question` (one it answers) only helps to tell what the clause is about.
  const readClause = (clause, question = '') => {
    const context = question.toLowerCase();
    const own = clause.toLowerCase();
    const lower = context ? `${context} ${own}` : own;
    if (NEGATION.test(own) || (/запрещ/.test(context) && !/\sнет$/.test(own))) {
      std.prohibitions.push(cap(clause));
    } else if (/задн/.test(lower)) {
      std.back_panel.material = boardName(clause) ?? std.back_panel.material;
      const mount = /(в паз|в четверть|внакладку|на гвозд\S*|на саморез\S*|на степлер)/.exec(own);
      if (mount) std.back_panel.mount = mount[1];
    } else if (/цокол/.test(lower)) {
      const h = /(\d+)\s*мм/.exec(own) || /(\d+)/.exec(own);
      if (h) std.plinth.height = Number(h[1]);
      const t = /(отдельн\S*|встроенн\S*|на ножках|ножк\S*|опор\S*|металл\S*)/.exec(own);
      std.plinth.type = t ? t[1] : 'цоколь';
    } else if (/кромк/.test(lower)) {
      std.edge = cap(clause.replace(/^.*?кромк\S*\s*/i, '')) || cap(clause);
    } else if (/эксцентрик|конфирмат|минификс|sh_f|шкант|евровинт/.test(own)) {
      const f = /(эксцентрик|конфирмат|минификс|шкант|евровинт)/.exec(own);
      const code = /sh_f\d+/i.exec(clause);
      std.fastener = [f ? f[1] : null, code ? code[0].toUpperCase() : null].filter(Boolean).join(' ');
    } else if (!std.carcass_material && boardName(clause)) {
      std.carcass_material = boardName(clause);
    } else {
      notes.push(cap(question ? `${question.replace(/\?$/, '')}: ${clause}` : clause));
    }
  };
  for (const line of String(text).split(/\n+/)) {
    // A questionnaire's answer: "Question? Answer." — the answer is one clause, read in the
    // question's context.
    const qa = /^(.+\?)\s+(.+?)[.!…]*$/.exec(line.trim());
    if (qa) {
      readClause(qa[2].trim(), qa[1].trim());
      continue;
    }
    const sentences = line.split(/(?<=[.!?…])\s+/).map((s) => s.replace(/[.!?…]+$/, '').trim()).filter(Boolean);
    for (const sentence of sentences) {
      const lowerSentence = sentence.toLowerCase();
      const kind = /^для\s/.test(lowerSentence) && KINDS.find(([, re]) => re.test(lowerSentence.split(/,|—|–/)[0]));
      if (kind) {
        const settings = {};
        sentence.split(/,\s*/).forEach((part, i) => {
          const lowerPart = part.toLowerCase();
          const setting = SETTINGS.find(([, re]) => re.test(lowerPart));
          if (setting) {
            const at = setting[1].exec(lowerPart).index;
            settings[setting[0]] = cap(part.slice(at).replace(/^\S+\s*/, '')) || cap(part);
          } else {
            const rest = cap(i === 0 ? part.replace(/^для\s+\S+(\s*[—–-]\s*)?/i, '') : part);
            if (rest) settings[`note_${i + 1}`] = rest;
          }
        });
        std.type_specific = std.type_specific || {};
        std.type_specific[kind[0]] = { ...(std.type_specific[kind[0]] || {}), ...settings };
        continue;
      }
      for (const raw of sentence.split(/,\s*/)) {
        const clause = raw.trim();
        if (clause) readClause(clause);
      }
    }
  }
  if (notes.length) std.raw_notes = notes.join('\n');
  return std;
}
