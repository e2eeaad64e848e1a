// A lint rule that keeps the pages' folders apart; eslint.config.js turns it on for every file.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SHARED = 'src';
const APP = 'app';
// A screen folder's public entry: what other screens may use of it.
const PUBLIC_ENTRY = new Set(['', 'index', 'index.ts', 'index.tsx']);
// The screen's component itself, which the app's route table shows.
const ENTRY_COMPONENT = /^[A-Z]\w*(Page|Screen)(\.tsx)?$/;

/** The top folder of a path under ui/ and the path below it; null for a file at the top or outside. */
function placeOf(file) {
  const relative = path.relative(ROOT, file);
  if (relative === '' || relative.startsWith('..') || path.isAbsolute(relative)) return null;
  const [top, ...rest] = relative.split(path.sep);
  return { top, rest: rest.join('/') };
}

/**
 * Every top folder but the shared code (src) and the app layer (app) is a screen. Shared code imports
 * no screen and not the app. A screen imports shared code and, of another screen, only its public
 * entry (index.ts); not the app. The app imports a screen's public entry or its entry component
 * (ChatPage.tsx, LoginScreen.tsx), nothing deeper; a screen's test may do what the app does, to mount it.
 */
export const folderBoundaries = {
  meta: {
    type: 'problem',
    schema: [],
    messages: {
      sharedUp: 'Shared code must not import {{target}}: the screens and the app build on it, not the other way round.',
      intoScreen: '{{target}} is inside the screen folder "{{screen}}"; import that folder\'s public entry (its index.ts).',
      deepFromApp: '{{target}} is inside the screen folder "{{screen}}"; the app and tests import its entry component or public entry only.',
      intoApp: 'A screen must not import the app layer ({{target}}).',
    },
  },
  create(context) {
    const from = placeOf(context.filename);
    if (!from || from.rest === '') return {};
    const isTest = /\.test\.tsx?$/.test(context.filename);
    const check = (node) => {
      const spec = node?.type === 'Literal' ? node.value : null;
      if (typeof spec !== 'string' || !spec.startsWith('.')) return;
      const to = placeOf(path.resolve(path.dirname(context.filename), spec));
      if (!to || to.top === from.top || to.top === SHARED) return;
      const data = { target: spec, screen: to.top };
      if (from.top === SHARED) context.report({ node, messageId: 'sharedUp', data });
      else if (to.top === APP) {
        if (!isTest) context.report({ node, messageId: 'intoApp', data });
      } else if (PUBLIC_ENTRY.has(to.rest)) {
        return;
      } else if (from.top === APP || isTest) {
        if (!ENTRY_COMPONENT.test(to.rest)) context.report({ node, messageId: 'deepFromApp', data });
      } else context.report({ node, messageId: 'intoScreen', data });
    };
    const isViModule = (callee) =>
      callee.type === 'MemberExpression' &&
      callee.object.type === 'Identifier' &&
      callee.object.name === 'vi' &&
      callee.property.type === 'Identifier' &&
      ['mock', 'doMock', 'importActual'].includes(callee.property.name);
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
      CallExpression: (node) => {
        if (isViModule(node.callee)) check(node.arguments[0]);
      },
    };
  },
};
