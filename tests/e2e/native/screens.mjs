// What the program's screens show and keep, as the flows read it: the signs that a screen is
// there, the chats the pages store, and the estimate editor's totals.
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { sleep } from './webdriver.mjs';

// Signed in: the frame with the sidebar (a new user is then sent on to the onboarding).
export const SIGNED_IN = 'document.querySelector("aside nav")';
export const SIGN_IN_FORM =
  'document.body.innerText.includes("Войдите по email") && !!document.querySelector("input[type=email]")';

// The sidebar's credit balance, as a number (NaN until it shows one).
export const SIDEBAR_BALANCE =
  'Number(document.querySelector("[data-testid=credit-balance]")?.textContent.replace(/\\D/g, "") || NaN)';

// The chat page has mounted and made its first save: a chat is active and stored. Until then
// chats written into the page's storage from outside would be replaced by that save.
export const CHAT_SAVED = `location.pathname === "/chat" && !!document.querySelector("[data-testid=chat-input]")
  && (JSON.parse(localStorage.getItem("zelk_chats_v1")) ?? []).some((c) => c.id === localStorage.getItem("zelk_active_chat_v1"))`;

/** The chats the pages keep in their storage. */
export async function storedChats(s) {
  return JSON.parse(await s.run('return localStorage.getItem("zelk_chats_v1");'));
}

/** The stored chat the pages have as the active one. */
export async function activeChat(s) {
  const id = await s.run('return localStorage.getItem("zelk_active_chat_v1");');
  return (await storedChats(s)).find((c) => c.id === id);
}

/** Whole roubles in the ru-RU form, as the estimate screens write money. */
export function money(n) {
  const whole = Math.sign(n) * Math.round(Math.abs(n));
  return `${String(whole).replace(/\B(?=(\d{3})+$)/g, '\u00a0')} ₽`;
}

// The summary rows of the estimate editor and what each shows of a stored estimate.
const SUMMARY_ROWS = {
  materials: (p) => p.total_materials_cost,
  hardware: (p) => p.total_hardware_cost,
  labour: (p) => (p.total_materials_cost * p.labor_percent) / 100,
  total: (p) => p.total_cost,
};

/**
 * The estimate as the page loads it, written as its JSON export writes it: stringified in the page,
 * so the members keep the store's order.
 */
export function estimateJsonAsLoaded(s, projectId) {
  return s.page(
    `return JSON.stringify(await window.__MORVEX__.invoke('boq_load_project', { projectId: args[0] }), null, 2);`,
    [projectId],
  );
}

/**
 * Waits until the editor's summary `rows` show the totals the store holds for the estimate, and
 * returns what the store holds. The store is read again each time: a change may still be on its way.
 */
export async function summaryFollowsStore(s, projectId, rows = Object.keys(SUMMARY_ROWS)) {
  const end = Date.now() + 15000;
  for (;;) {
    const stored = await s.invoke('boq_load_project', { projectId });
    const want = Object.fromEntries(rows.map((r) => [r, money(SUMMARY_ROWS[r](stored.project))]));
    const shown = await s.run(
      `return Object.fromEntries(arguments[0].map((r) =>
         [r, document.querySelector('[data-summary-row="' + r + '"]')?.textContent ?? null]));`,
      [rows],
    );
    if (isDeepStrictEqual(shown, want) || Date.now() > end) {
      assert.deepEqual(shown, want);
      return stored;
    }
    await sleep(100);
  }
}
