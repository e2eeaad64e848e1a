import { fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reply, type Responder } from '../src/testing/fakeService';
import { endPageTest, renderPage, startPageTest } from '../src/testing/page';
import { StandardsPage } from './StandardsPage';

// The recorder stands in as a button that hands over a fixed transcript.
vi.mock('../src/components/VoiceRecorder', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  VoiceRecorder: ({ onTranscript }: { onTranscript: (text: string) => void }) => (
    <button type="button" onClick={() => onTranscript('кромка ПВХ')}>
      dictate
    </button>
  ),
}));

let getAnswer: Responder;
let putAnswer: Responder;
const puts: { text: string; source: string }[] = [];

const STANDARDS = {
  carcass_material: 'ЛДСП 18 мм',
  fastener: null,
  back_panel: { material: 'МДФ 6', mount: 'в паз' },
  plinth: { type: 'отдельный', height: 0 },
  edge: 'ABS 0.4',
  prohibitions: ['никаких конфирматов'],
};

beforeEach(async () => {
  puts.length = 0;
  getAnswer = reply({ onboarded: true, skipped: false, raw_text: 'ЛДСП 18 мм', standards: STANDARDS, source: 'voice' });
  putAnswer = reply({ standards: { ...STANDARDS, edge: 'ПВХ 2' } });
  await startPageTest({
    routes: {
      'GET /standards': (request) => getAnswer(request),
      'PUT /standards': (request) => {
        puts.push(request.body);
        return putAnswer(request);
      },
    },
  });
});

afterEach(endPageTest);

const showPage = () => renderPage(<StandardsPage />, { at: '/standards' });
const field = () => screen.getByPlaceholderText('Опишите ваши стандарты…') as HTMLTextAreaElement;
const saveButton = () => screen.getByText('Сохранить стандарты').closest('button')!;
const rereadButton = () => screen.getByText('Перечитать AI').closest('button')!;

describe('standards screen', () => {
  it('loads the text and summary, and saves the trimmed text under the loaded source', async () => {
    showPage();
    await screen.findByText('Ваш рассказ');
    expect(field().value).toBe('ЛДСП 18 мм');
    expect(screen.getByText('МДФ 6 (в паз)')).toBeTruthy();
    expect(screen.getByText('отдельный')).toBeTruthy();
    expect(screen.getByText('• никаких конфирматов')).toBeTruthy();
    expect(screen.getByText('глобальный дефолт').className).toContain('italic');

    fireEvent.click(saveButton());
    expect(await screen.findByText('Сохранено')).toBeTruthy();
    expect(puts).toEqual([{ text: 'ЛДСП 18 мм', source: 'voice' }]);
    expect(screen.getByText('ПВХ 2')).toBeTruthy();

    fireEvent.change(field(), { target: { value: '  Кромка ABS\n' } });
    fireEvent.click(rereadButton());
    await waitFor(() => expect(puts).toHaveLength(2));
    expect(puts[1]).toEqual({ text: 'Кромка ABS', source: 'text' });
    expect(field().value).toBe('  Кромка ABS\n');
  });

  it('after a failed load keeps saving off until the user writes a text of their own', async () => {
    getAnswer = reply({ error: 'сервис недоступен' }, 503);
    showPage();
    const failed = 'Не удалось загрузить ваши стандарты: сервис недоступен. Сохранение заменит описание, которое хранит сервис.';
    expect(await screen.findByText(failed)).toBeTruthy();
    expect(field().value).toBe('');
    expect(saveButton().disabled).toBe(true);
    expect(rereadButton().disabled).toBe(true);

    fireEvent.change(field(), { target: { value: 'Кромка ABS 0.4' } });
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(saveButton());
    await screen.findByText('Сохранено');
    expect(screen.queryByText(failed)).toBeNull();
    expect(puts).toEqual([{ text: 'Кромка ABS 0.4', source: 'text' }]);
  });

  it.each<[string, Responder, string]>([
    ['an empty body without a status text', () => new Response('', { status: 500, statusText: '' }), ': Сервис ответил ошибкой (HTTP 500)'],
    ['an empty error text', reply({ error: '' }, 502), ': Сервис ответил ошибкой (HTTP 502)'],
    ['a failure that carries an empty message', () => Promise.reject(new Error('')), ''],
  ])('a failed load always says so, even for %s', async (_name, answer, detail) => {
    getAnswer = answer;
    showPage();
    await screen.findByText('Ваш рассказ');
    expect(
      await screen.findByText(`Не удалось загрузить ваши стандарты${detail}. Сохранение заменит описание, которое хранит сервис.`),
    ).toBeTruthy();
    expect(field().value).toBe('');
  });

  it('shows a save failure, and a re-read that then succeeds leaves it on screen', async () => {
    showPage();
    await screen.findByText('Ваш рассказ');
    putAnswer = reply({ error: 'занято' }, 409);
    fireEvent.click(saveButton());
    expect(await screen.findByText('занято')).toBeTruthy();
    putAnswer = reply({});
    fireEvent.click(rereadButton());
    await waitFor(() => expect(puts).toHaveLength(2));
    await waitFor(() => expect(rereadButton().disabled).toBe(false));
    expect(screen.getByText('занято')).toBeTruthy();
    // an answer without a record keeps the summary shown
    expect(screen.getByText('МДФ 6 (в паз)')).toBeTruthy();
  });

  it('a dictation is appended after one blank and sent as "voice"; the next keystroke makes it "text"', async () => {
    getAnswer = reply({ onboarded: false, skipped: false, raw_text: '', standards: null });
    showPage();
    await screen.findByText('Ваш рассказ');
    expect(saveButton().disabled).toBe(true);
    expect(screen.queryByTestId('standards-summary')).toBeNull();
    fireEvent.click(screen.getByText('dictate'));
    expect(field().value).toBe('кромка ПВХ');
    fireEvent.click(screen.getByText('dictate'));
    expect(field().value).toBe('кромка ПВХ кромка ПВХ');
    fireEvent.click(saveButton());
    await waitFor(() => expect(puts).toHaveLength(1));
    expect(puts[0]).toEqual({ text: 'кромка ПВХ кромка ПВХ', source: 'voice' });
    await screen.findByText('Сохранено');
    fireEvent.change(field(), { target: { value: 'кромка ПВХ 2' } });
    fireEvent.click(rereadButton());
    await waitFor(() => expect(puts).toHaveLength(2));
    expect(puts[1]).toEqual({ text: 'кромка ПВХ 2', source: 'text' });
  });
});
