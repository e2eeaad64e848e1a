import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../src/testing/fakeBridge';
import { json, type FakeService } from '../src/testing/fakeService';
import { endPageTest, renderPage, startPageTest } from '../src/testing/page';
import { OnboardingPage } from './OnboardingPage';

let bridge: FakeBridge;
let service: FakeService;
let status: unknown;
// What the page asked of the service: method, path and body.
const requests = () => service.requests.map(({ method, path, body }) => ({ method, path, body }));

const QUESTIONS = [
  {
    question_id: 'carcass',
    category: 'materials',
    order_index: 1,
    question_text_ru: 'Материал каркаса?',
    question_text_en: null,
    help_text: 'Основной материал корпуса',
    is_required: true,
    options: [
      { option_id: 'ldsp16', option_text_ru: 'ЛДСП 16', option_text_en: null, order_index: 1, is_default: false, icon_emoji: '🪵' },
      { option_id: 'ldsp18', option_text_ru: 'ЛДСП 18', option_text_en: null, order_index: 2, is_default: true, icon_emoji: null },
    ],
  },
  {
    question_id: 'edge',
    category: 'edge',
    order_index: 2,
    question_text_ru: 'Кромка?',
    question_text_en: null,
    help_text: null,
    is_required: true,
    options: [
      { option_id: 'abs', option_text_ru: 'ABS', option_text_en: null, order_index: 1, is_default: false, icon_emoji: '' },
    ],
  },
];

beforeEach(async () => {
  ({ bridge, service } = await startPageTest({
    routes: {
      '/standards': () => json(status),
      '/standards/onboard': () =>
        json({ standards: { carcass_material: 'ЛДСП 18 мм', fastener: null, back_panel: { material: null, mount: 'в паз' }, plinth: { type: null, height: null }, edge: null, prohibitions: [] } }),
    },
    unrouted: () => json({ ok: true }),
  }));
  bridge.handlers.load_onboarding_questions = () => QUESTIONS;
  bridge.handlers.submit_onboarding_answers = () => ({
    parameters: { carcass_material: 'LDSP_18', rule_edge_abs_enabled: 'true' },
    enabled_rules: ['edge_abs'],
    disabled_rules: [],
  });
  status = { onboarded: false, skipped: false };
});

afterEach(endPageTest);

const showPage = () => renderPage(<OnboardingPage />, { at: '/onboarding', elsewhere: { '/chat': <div>chat screen</div> } });
const click = (what: string | HTMLElement) =>
  fireEvent.click((typeof what === 'string' ? screen.getByText(what) : what).closest('button')!);

describe('onboarding entry', () => {
  it('a user already onboarded is taken to the chat', async () => {
    status = { onboarded: true };
    showPage();
    expect(await screen.findByText('chat screen')).toBeTruthy();
  });

  it('force_onboarding "1" shows the choice without asking and is removed; another value stays', async () => {
    status = { onboarded: true };
    localStorage.setItem('force_onboarding', '1');
    showPage();
    expect(await screen.findByText('Ответить на вопросы')).toBeTruthy();
    expect(requests()).toEqual([]);
    expect(localStorage.getItem('force_onboarding')).toBeNull();
    cleanup();

    localStorage.setItem('force_onboarding', 'yes');
    showPage();
    expect(await screen.findByText('chat screen')).toBeTruthy();
    expect(localStorage.getItem('force_onboarding')).toBe('yes');
  });

  it('skipping goes to the chat even when the service refuses', async () => {
    service.routes['/standards/skip'] = () => json({ error: 'нет' }, 500);
    showPage();
    click(await screen.findByText('Пропустить — использовать глобальные стандарты'));
    expect(await screen.findByText('chat screen')).toBeTruthy();
  });
});

describe('free text', () => {
  it('sends the trimmed text under the way chosen and reviews what came back', async () => {
    showPage();
    click(await screen.findByText('Рассказать свободно'));
    click('🎙 Записать голосом');
    const field = screen.getByPlaceholderText('Здесь появится расшифровка вашего голоса…');
    fireEvent.change(field, { target: { value: '  ЛДСП 18 мм, задняя в паз  ' } });
    click('Готово, разобрать стандарты');
    expect(await screen.findByText('Вот как я понял ваши стандарты')).toBeTruthy();
    expect(requests().at(-1)).toEqual({
      method: 'POST',
      path: '/standards/onboard',
      body: { text: 'ЛДСП 18 мм, задняя в паз', source: 'voice' },
    });
    expect(screen.getAllByText('не упомянуто → глобальный дефолт')).toHaveLength(4);
    expect(screen.getByText('  ЛДСП 18 мм, задняя в паз  ', { normalizer: (s) => s })).toBeTruthy();
    click('Продолжить → в чат');
    expect(await screen.findByText('chat screen')).toBeTruthy();
  });
});

describe('questionnaire', () => {
  it('answers one question at a time, keeps answers going back, sends them under a device id', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1765950000123);
    showPage();
    click(await screen.findByText('Ответить на вопросы'));
    expect(await screen.findByText('Материал каркаса?')).toBeTruthy();
    expect(screen.getByText('Вопрос 1 из 2')).toBeTruthy();
    expect(screen.getByText('50%')).toBeTruthy();
    expect(screen.getByText('Далее').closest('button')!.disabled).toBe(true);
    click('ЛДСП 18');
    click('Далее');
    expect(screen.getByText('Кромка?')).toBeTruthy();
    click('Назад');
    expect(screen.getByText('ЛДСП 18').closest('button')!.getAttribute('aria-pressed')).toBe('true');
    click('Далее');
    click('ABS');

    bridge.handlers.submit_onboarding_answers = () => {
      throw 'database is locked';
    };
    click('Завершить');
    expect(await screen.findByText('Failed to submit answers')).toBeTruthy();

    bridge.handlers.submit_onboarding_answers = () => ({
      parameters: { carcass_material: 'LDSP_18', rule_edge_abs_enabled: 'true' },
      enabled_rules: ['edge_abs'],
      disabled_rules: [],
    });
    click('Завершить');
    expect(await screen.findByText('Ваша конфигурация создана')).toBeTruthy();
    const submits = bridge.calls.filter((c) => c.cmd === 'submit_onboarding_answers').map((c) => c.args);
    expect(submits).toEqual([
      { userId: 'device_1765950000123', answers: { carcass: 'ldsp18', edge: 'abs' } },
      { userId: 'device_1765950000123', answers: { carcass: 'ldsp18', edge: 'abs' } },
    ]);
    expect(screen.getByTestId('parameter-count').textContent).toBe('2');
    expect(screen.getByTestId('rule-count').textContent).toBe('1');
    expect(screen.getByText('Показать все параметры (2)')).toBeTruthy();
    click('Продолжить в MORVEX');
    expect(await screen.findByText('chat screen')).toBeTruthy();
    expect(requests().filter((r) => r.method !== 'GET')).toEqual([]);
  });

  it('a failed load shows the fallback text, logs the cause, and "Назад" returns to the choice', async () => {
    bridge.handlers.load_onboarding_questions = () => {
      throw 'knowledge_base.db not found';
    };
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    showPage();
    click(await screen.findByText('Ответить на вопросы'));
    expect(await screen.findByText('Failed to load questions')).toBeTruthy();
    expect(errors).toHaveBeenCalledWith('Failed to load onboarding questions:', 'knowledge_base.db not found');
    click('Назад');
    expect(await screen.findByText('Рассказать свободно')).toBeTruthy();
  });
});
