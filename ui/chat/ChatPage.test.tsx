import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../src/store/appStore';
import { json, type ServiceRequest } from '../src/testing/fakeService';
import { endPageTest, renderPage, startPageTest, where, type PageTest } from '../src/testing/page';
import { ChatPage } from './ChatPage';

let page: PageTest;
// Answers of /generate, taken in order; each may be held until the test releases it.
let generateAnswers: { status: number; body: unknown; gate?: Promise<void> }[];
let analyzeAnswer: { status: number; body: unknown };

const WARDROBE = {
  dsl: { type: 'wardrobe', dimensions: { W: 2000, H: 2400, D: 600 }, api: 'v5', sections: [{ width: 1000, shelves: 3 }] },
  js: '// zelk\nAddPanel();',
  provider: 'morvex-stub',
  generationId: 1234,
};

function gate() {
  let open!: () => void;
  const p = new Promise<void>((r) => (open = r));
  return { p, open };
}

beforeEach(async () => {
  generateAnswers = [];
  analyzeAnswer = { status: 200, body: { brief: {} } };
  page = await startPageTest({
    routes: {
      '/generate': async () => {
        const next = generateAnswers.shift() ?? { status: 200, body: WARDROBE };
        await next.gate;
        return json(next.body, next.status);
      },
      '/analyze-tz': () => json(analyzeAnswer.body, analyzeAnswer.status),
      '/standards/transcribe': () => json({ text: 'голос' }),
    },
  });
  page.bridge.handlers.write_text_file = () => null;
  useAppStore.setState({
    user: { id: 7, name: 'Иван' },
    chats: [],
    activeChatId: null,
    bazisExchangeDir: '/home/u/Bazis',
  });
});

afterEach(endPageTest);

const renderChat = () => renderPage(<ChatPage />, { at: '/chat' });
const requests = (): ServiceRequest[] => page.service.requests;
const field = () => screen.getByTestId('chat-input') as HTMLInputElement;
const sendButton = () => screen.getByTestId('send') as HTMLButtonElement;
const activeMessages = () => useAppStore.getState().getActiveChat()!.messages;
const flush = () => act(async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
});

async function type(text: string) {
  await act(async () => {
    fireEvent.change(field(), { target: { value: text } });
  });
}

async function tickAsync(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('conversation and generation', () => {
  it('a first showing makes a chat active; send shows progress, then the result, and saves the script', async () => {
    vi.useFakeTimers();
    const held = gate();
    generateAnswers.push({ status: 200, body: WARDROBE, gate: held.p });
    renderChat();
    expect(useAppStore.getState().chats).toHaveLength(1);
    expect(sendButton().disabled).toBe(true);
    await type('   ');
    expect(sendButton().disabled).toBe(true);
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(requests()).toEqual([]);

    await type('  Шкаф-купе 2000x600x2400 ');
    await act(async () => {
      fireEvent.keyDown(field(), { key: 'Enter' });
    });
    expect(field().value).toBe('');
    expect(activeMessages().at(-1)).toEqual({ role: 'user', text: 'Шкаф-купе 2000x600x2400' });
    expect(requests()[0].body).toEqual({ text: 'Шкаф-купе 2000x600x2400' });

    // The progress climbs every 400 ms and stays at most 95 until the answer.
    expect(screen.getByTestId('progress').textContent).toContain('Анализ ТЗ');
    expect(screen.getByTestId('progress').textContent).toContain('0%');
    let last = 0;
    for (let i = 0; i < 60; i++) {
      await tickAsync(400);
      const pct = Number(/(\d+)%/.exec(screen.getByTestId('progress').textContent!)![1]);
      expect(pct).toBeGreaterThanOrEqual(last);
      expect(pct).toBeLessThanOrEqual(95);
      last = pct;
    }
    expect(last).toBe(95);
    expect(screen.getByTestId('progress').textContent).toContain('Генерация JS скрипта Базиса');
    expect(sendButton().disabled).toBe(true);

    await act(async () => {
      held.open();
      await vi.advanceTimersByTimeAsync(0);
    });
    await flush();
    expect(page.bridge.calls.find((c) => c.cmd === 'write_text_file')?.args).toEqual({
      path: '/home/u/Bazis/input/zelk_1234.js',
      content: WARDROBE.js,
    });
    const result = activeMessages().at(-1)!;
    expect(result).toMatchObject({ role: 'ai', generationId: 1234, savedPath: '/home/u/Bazis/input/zelk_1234.js', js: WARDROBE.js });
    expect(result.text).toContain('✅ Скрипт сохранён: `/home/u/Bazis/input/zelk_1234.js`');
    expect(useAppStore.getState().getActiveChat()!.currentDsl).toEqual(WARDROBE.dsl);
    // Held at 100 % for 300 ms, then idle.
    expect(screen.getByTestId('progress').textContent).toContain('100%');
    await tickAsync(299);
    expect(screen.queryByTestId('progress')).not.toBeNull();
    await tickAsync(1);
    expect(screen.queryByTestId('progress')).toBeNull();
    expect(screen.getByText('Скачать .js для Базиса')).toBeTruthy();
    expect(screen.getByText('Передать в смету')).toBeTruthy();
  });

  it('a failed generation is an error message at once; a failed write still shows the result', async () => {
    generateAnswers.push({ status: 402, body: { error: 'Недостаточно кредитов' } });
    renderChat();
    await type('шкаф');
    await act(async () => fireEvent.click(sendButton()));
    await flush();
    expect(activeMessages().at(-1)).toEqual({ role: 'error', text: 'Ошибка: Недостаточно кредитов' });
    expect(screen.queryByTestId('progress')).toBeNull();

    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    page.bridge.handlers.write_text_file = () => {
      throw 'mkdir: Permission denied (os error 13)';
    };
    await type('шкаф');
    await act(async () => fireEvent.click(sendButton()));
    await flush();
    expect(errors).toHaveBeenCalledWith('Auto-save to exchange dir failed', 'mkdir: Permission denied (os error 13)');
    expect(activeMessages().at(-1)!.text).toMatch(/Не удалось автоматически сохранить/);
    expect(activeMessages().at(-1)!.savedPath).toBeUndefined();
  });

  it('an unusable generation id names neither file nor model: the current time does', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    generateAnswers.push({ status: 200, body: { ...WARDROBE, generationId: '../../x' } });
    renderChat();
    await type('шкаф');
    await act(async () => fireEvent.click(sendButton()));
    await flush();
    expect(page.bridge.calls.find((c) => c.cmd === 'write_text_file')?.args).toMatchObject({
      path: '/home/u/Bazis/input/zelk_1700000000000.js',
    });
    expect(activeMessages().at(-1)!.generationId).toBe(1_700_000_000_000);
  });

  it('no exchange folder, no script: no write and no buttons', async () => {
    useAppStore.setState({ bazisExchangeDir: '' });
    generateAnswers.push({ status: 200, body: { ...WARDROBE } });
    generateAnswers.push({ status: 200, body: { dsl: WARDROBE.dsl, generationId: 9 } });
    renderChat();
    await type('a');
    await act(async () => fireEvent.click(sendButton()));
    await flush();
    await type('b');
    await vi.waitFor(() => expect(sendButton().disabled).toBe(false));
    await act(async () => fireEvent.click(sendButton()));
    await flush();
    expect(page.bridge.calls.some((c) => c.cmd === 'write_text_file')).toBe(false);
    expect(screen.getAllByText('Скачать .js для Базиса')).toHaveLength(1);
    expect(activeMessages().at(-1)!.text.startsWith('Модель получена, но скрипта')).toBe(true);
  });

  it('an answer goes to the chat that asked, even when another chat is active by then', async () => {
    const held = gate();
    generateAnswers.push({ status: 200, body: WARDROBE, gate: held.p });
    renderChat();
    const asking = useAppStore.getState().activeChatId!;
    await type('шкаф');
    await act(async () => fireEvent.click(sendButton()));
    let other = '';
    await act(async () => {
      other = useAppStore.getState().createChat();
    });
    expect(screen.queryByTestId('progress')).toBeNull();
    await act(async () => held.open());
    await flush();
    const chats = useAppStore.getState().chats;
    expect(chats.find((c) => c.id === asking)!.messages.map((m) => m.role)).toEqual(['ai', 'user', 'ai']);
    expect(chats.find((c) => c.id === other)!.messages.map((m) => m.role)).toEqual(['ai']);
    expect(chats.find((c) => c.id === other)!.currentDsl).toBeNull();
  });

  it('an image alone is sent as "(изображение)" with its base64', async () => {
    renderChat();
    const png = new File([new Uint8Array([1, 2, 3])], 'IMG_1.JPG', { type: 'image/jpeg' });
    await act(async () => {
      fireEvent.change(screen.getByTestId('file-input'), { target: { files: [png] } });
    });
    await vi.waitFor(() => expect(screen.getByTestId('attached-image')).toBeTruthy());
    await act(async () => fireEvent.click(sendButton()));
    await flush();
    expect(requests()[0].body).toEqual({ text: '', imageBase64: 'AQID' });
    expect(activeMessages()[1]).toEqual({ role: 'user', text: '(изображение)', imageBase64: 'AQID' });
    expect(screen.queryByTestId('attached-image')).toBeNull();
  });

  it('a request whose image could not be kept across a restart shows a note in its place', () => {
    const request = { role: 'user' as const, text: 'Шкаф по фото', dropped: ['imageBase64' as const] };
    useAppStore.setState({
      chats: [{ id: 'c', title: 'Шкаф по фото', createdAt: 1, updatedAt: 1, messages: [request], currentDsl: null }],
      activeChatId: 'c',
    });
    renderChat();
    const block = document.querySelector('[data-role=user]')!;
    expect(block.textContent).toContain('Шкаф по фото');
    expect(block.querySelector('img')).toBeNull();
    expect(screen.getByTestId('image-not-kept').textContent).toBe('Изображение не сохранилось: для него не хватило места.');
  });

  it('the download hands an in-memory file to the web view and shows where the program put it', async () => {
    const made: Blob[] = [];
    vi.stubGlobal('URL', Object.assign(Object.create(URL), {
      createObjectURL: vi.fn((b: Blob) => {
        made.push(b);
        return 'blob:morvex://localhost/1';
      }),
      revokeObjectURL: vi.fn(),
    }));
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
    renderChat();
    await type('шкаф');
    await act(async () => fireEvent.click(sendButton()));
    await flush();
    await act(async () => fireEvent.click(screen.getByText('Скачать .js для Базиса')));
    expect(clicked[0].download).toBe('zelk_1234.js');
    expect(made[0].type).toBe('text/javascript');
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:morvex://localhost/1');
    await act(async () => {
      window.dispatchEvent(new CustomEvent('morvex-download', { detail: { name: 'zelk_1234.js', path: '/home/u/Downloads/zelk_1234.js', error: null } }));
    });
    expect(screen.getByTestId('download-note').textContent).toBe('Файл сохранён: /home/u/Downloads/zelk_1234.js');
    await act(async () => {
      window.dispatchEvent(new CustomEvent('morvex-download', { detail: { name: 'zelk_1234.js', path: null, error: 'No space left on device' } }));
    });
    expect(screen.getByTestId('download-note').textContent).toBe('Не удалось скачать: No space left on device');
  });

  it('examples fill the field without sending', async () => {
    renderChat();
    await act(async () => fireEvent.click(screen.getByText('Стеновая панель MDF 18mm')));
    expect(field().value).toBe('Стеновая панель MDF 18mm');
    expect(requests()).toEqual([]);
  });

  it('copy shows its notice for 1.5 s; a later copy of another message keeps its own', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    generateAnswers.push({ status: 200, body: { ...WARDROBE, generationId: 1 } });
    generateAnswers.push({ status: 200, body: { ...WARDROBE, generationId: 2 } });
    renderChat();
    for (const text of ['a', 'b']) {
      await type(text);
      await act(async () => fireEvent.click(sendButton()));
      await flush();
      await tickAsync(300);
    }
    const copyButtons = () => screen.getAllByRole('button').filter((b) => /Копировать скрипт|Скопировано/.test(b.textContent!));
    await act(async () => fireEvent.click(copyButtons()[0]));
    await tickAsync(1000);
    await act(async () => fireEvent.click(copyButtons()[1]));
    expect(copyButtons().map((b) => b.textContent!.trim())).toEqual(['Копировать скрипт', 'Скопировано']);
    await tickAsync(600);
    expect(copyButtons()[1].textContent!.trim()).toBe('Скопировано');
    await tickAsync(900);
    expect(copyButtons()[1].textContent!.trim()).toBe('Копировать скрипт');
    expect(writeText).toHaveBeenCalledWith(WARDROBE.js);
  });
});

function drop(files: File[]) {
  return act(async () => {
    fireEvent.drop(screen.getByTestId('chat-page'), { dataTransfer: { files } });
  });
}

describe('intake', () => {
  it.each([
    ['old.dwg', '', '❌ DWG (бинарный формат AutoCAD) пока не поддерживается.\nЭкспортируйте чертёж в DXF или PDF — оба работают.'],
    ['notes.TXT', 'text/plain', '❌ Формат TXT не поддерживается.\nПоддерживаемые: PDF, DXF, JPG/PNG (фото), JSON (эталон).'],
    ['README', '', '❌ Формат README не поддерживается.\nПоддерживаемые: PDF, DXF, JPG/PNG (фото), JSON (эталон).'],
  ])('%s is refused', async (name, type, text) => {
    renderChat();
    await drop([new File(['x'], name, { type })]);
    await flush();
    expect(page.boxes).toEqual([text]);
  });

  it('a PDF is analysed and its brief shown; "Использовать это ТЗ" takes its prompt', async () => {
    analyzeAnswer = {
      status: 200,
      body: {
        brief: {
          confidence: 0.82,
          furniture_type: 'wardrobe',
          dimensions: { width_mm: 1800, height_mm: 2400, depth_mm: null },
          sections: [{ count: 2, type: 'полки' }],
          features: ['зеркало'],
          constraints: [],
          summary_ru: 'Шкаф в прихожую',
          prompt_for_generator: 'Шкаф 1800x600x2400',
        },
      },
    };
    renderChat();
    await type('набранное');
    await drop([new File(['%PDF-1.4'], 'PLAN.PDF', { type: 'application/pdf' }), new File(['x'], 'b.dwg')]);
    await flush();
    expect(requests()[0].body).toEqual({ kind: 'pdf', pdfBase64: 'JVBERi0xLjQ=' });
    const card = screen.getByTestId('brief-card');
    expect(card.textContent).toContain('PLAN.PDF');
    expect(card.textContent).toContain('уверенность 82%');
    expect(card.textContent).toContain('1800×2400×? мм');
    expect(card.textContent).toContain('2× полки');
    expect(page.boxes).toEqual([]);
    await act(async () => fireEvent.click(screen.getByText('Использовать это ТЗ')));
    expect(field().value).toBe('Шкаф 1800x600x2400');
    expect(screen.queryByTestId('brief-card')).toBeNull();
  });

  it('a DXF goes as text; a refused analysis shows the service\'s text or HTTP status', async () => {
    analyzeAnswer = { status: 422, body: { error: 'Не удалось прочитать DXF' } };
    renderChat();
    await drop([new File(['\uFEFF0\nSECTION'], 'plan.dxf')]);
    await flush();
    expect(requests()[0].body).toEqual({ kind: 'dxf', dxfText: '0\nSECTION' });
    expect(page.boxes).toEqual(['❌ Ошибка анализа DXF: Не удалось прочитать DXF']);
    analyzeAnswer = { status: 500, body: {} };
    await drop([new File(['%PDF'], 'a.pdf')]);
    await flush();
    expect(page.boxes[1]).toBe('❌ Ошибка анализа PDF: HTTP 500');
  });

  it.each([
    ['{"objects": []}', '❌ Неверный формат JSON. Нужна структура export_json_v3_4.js'],
    ['[1]', '❌ Неверный формат JSON. Нужна структура export_json_v3_4.js'],
    ['{"metadata": {}, "objects": {}}', '❌ Неверный формат JSON. Нужна структура export_json_v3_4.js'],
  ])('JSON %s is refused by its structure', async (text, message) => {
    renderChat();
    await drop([new File([text], 'm.json')]);
    await flush();
    expect(page.boxes).toEqual([message]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each(['not json', 'null'])('JSON text %s gives the parse message in its full form', async (text) => {
    renderChat();
    await drop([new File([text], 'm.JSON')]);
    await flush();
    expect(page.boxes).toHaveLength(1);
    expect(page.boxes[0]).toMatch(/^❌ Ошибка парсинга JSON: (SyntaxError|TypeError): ./);
  });

  it('a reference model opens the dialog; the commit sends the file\'s text and the category', async () => {
    const text = '{"metadata":{"model_bounds":{"width":800,"height":2400,"depth":600}},"objects":[{"element_type":"panel","material":"ЛДСП\\\\r16"}]}';
    let committed: unknown;
    page.bridge.handlers.commit_reference_model = (args) => {
      committed = args;
      if (!committed) throw 'x';
      return 'Reference model accepted\n';
    };
    renderChat();
    await drop([new File([text], 'model_for_ai.json')]);
    await flush();
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Шкаф-купе');
    expect(dialog.textContent).toContain('800 × 2400 × 600 мм');
    const commit = screen.getByText('Добавить в датасет').closest('button')!;
    expect(commit.disabled).toBe(true);
    await act(async () => {
      fireEvent.change(screen.getByPlaceholderText('C:\\Users\\...\\Desktop\\model_for_ai.json'), { target: { value: '   ' } });
    });
    expect(commit.disabled).toBe(true);
    await act(async () => {
      fireEvent.change(screen.getByPlaceholderText('C:\\Users\\...\\Desktop\\model_for_ai.json'), { target: { value: ' /m.json ' } });
      fireEvent.change(screen.getByRole('combobox'), { target: { value: 'kitchen' } });
    });
    await act(async () => fireEvent.click(commit));
    await flush();
    expect(committed).toEqual({ modelJson: text, category: 'kitchen' });
    expect(page.boxes).toEqual(['✅ Reference model accepted\n']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a failed commit keeps the dialog with its inputs', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    page.bridge.handlers.commit_reference_model = () => {
      throw 'Python script failed:\nerror: the category is empty';
    };
    renderChat();
    await drop([new File(['{"metadata":{"a":1},"objects":[]}'], 'm.json')]);
    await flush();
    const path = screen.getByPlaceholderText('C:\\Users\\...\\Desktop\\model_for_ai.json') as HTMLInputElement;
    await act(async () => fireEvent.change(path, { target: { value: '/m.json' } }));
    await act(async () => fireEvent.click(screen.getByText('Добавить в датасет')));
    await flush();
    expect(page.boxes).toEqual(['❌ Ошибка: Python script failed:\nerror: the category is empty']);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(path.value).toBe('/m.json');
  });

  it('files dropped from another program are read at the paths the window gives and routed', async () => {
    // The window's events reach the page through the callback it registered for them.
    let deliver: (msg: unknown) => void = () => undefined;
    page.bridge.transformCallback = vi.fn((fn: (msg: unknown) => void) => {
      deliver = fn;
      return 9;
    });
    page.bridge.handlers['plugin:event|listen'] = () => 1;
    page.bridge.handlers['plugin:event|unlisten'] = () => null;
    page.bridge.handlers['plugin:fs|read_file'] = ({ path }: { path: string }) => {
      if (path === '/home/u/ТЗ.pdf') return btoa('%PDF-1.4');
      throw `failed to open ${path}: Is a directory (os error 21)`;
    };
    const reads = () => page.bridge.calls.filter((c) => c.cmd === 'plugin:fs|read_file').map((c) => c.args);
    renderChat();
    await flush();
    const windowDrop = (paths: string[]) =>
      act(async () => deliver({ event: 'drag-drop', id: 1, payload: { paths } }));
    const pageDrop = () =>
      act(async () => {
        fireEvent.drop(screen.getByTestId('chat-page'), {
          dataTransfer: { files: [], types: ['text/uri-list', 'text/html'] },
        });
      });

    // The window's event first, then the page's drop: the first path is read and analysed.
    await windowDrop(['/home/u/ТЗ.pdf', '/home/u/b.dwg']);
    await pageDrop();
    await flush();
    expect(reads()).toEqual([{ path: '/home/u/ТЗ.pdf', options: { encoding: 'base64' } }]);
    expect(requests()[0].body).toEqual({ kind: 'pdf', pdfBase64: 'JVBERi0xLjQ=' });
    expect(screen.getByTestId('brief-card').textContent).toContain('ТЗ.pdf');

    // The other way round; a file refused by its name is not read.
    await pageDrop();
    await windowDrop(['/home/u/old.dwg']);
    await flush();
    expect(reads()).toHaveLength(1);
    expect(page.boxes).toEqual([
      '❌ DWG (бинарный формат AutoCAD) пока не поддерживается.\nЭкспортируйте чертёж в DXF или PDF — оба работают.',
    ]);

    // A path that cannot be read (a folder) is told in Russian.
    await windowDrop(['/home/u/Проекты.pdf']);
    await pageDrop();
    await flush();
    expect(page.boxes.at(-1)).toBe('❌ Не удалось прочитать перетащенный файл «Проекты.pdf».');
  });

  it('the overlay stays while a drag moves inside the page and goes when it leaves or ends', async () => {
    renderChat();
    const overlay = () => screen.queryByText('📥 Перетащите ТЗ');
    const messages = screen.getByTestId('messages');
    const input = screen.getByTestId('chat-input');
    // Into the list, on to the field (the new element is entered before the old one is left), out.
    fireEvent.dragEnter(messages);
    expect(overlay()).toBeTruthy();
    fireEvent.dragEnter(input);
    fireEvent.dragLeave(messages);
    expect(overlay()).toBeTruthy();
    fireEvent.dragLeave(input);
    expect(overlay()).toBeNull();

    // A drag the page never sees end: Escape clears it; so does the end of a drag started here.
    fireEvent.dragEnter(messages);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(overlay()).toBeNull();
    fireEvent.dragEnter(messages);
    fireEvent.dragEnd(window);
    expect(overlay()).toBeNull();

    // A drop that carries no files takes it away and inserts nothing.
    fireEvent.dragEnter(input);
    await act(async () => {
      fireEvent.drop(input, { dataTransfer: { files: [], types: ['text/plain'] } });
    });
    expect(overlay()).toBeNull();
    expect(field().value).toBe('');
    expect(page.boxes).toEqual([]);
  });
});

describe('transfer to estimate', () => {
  async function generated() {
    renderChat();
    await type('Шкаф-купе 2000x600x2400');
    await act(async () => fireEvent.click(sendButton()));
    await flush();
  }

  it('creates the estimate, links it, shows its number and moves to /boq 800 ms later', async () => {
    page.bridge.handlers.boq_create_project = () => 41;
    page.bridge.handlers.boq_link_to_model = () => null;
    await generated();
    vi.useFakeTimers();
    await act(async () => fireEvent.click(screen.getByText('Передать в смету')));
    await flush();
    const create = page.bridge.calls.find((c) => c.cmd === 'boq_create_project')!.args as Record<string, unknown>;
    expect(create).toMatchObject({
      userId: '7',
      description: 'Модель #1234\n\nИсходное ТЗ:\nШкаф-купе 2000x600x2400',
      laborPercent: 25,
    });
    expect(String(create.name)).toMatch(/^Шкаф-купе 2000x600x2400 \(\d\d\.\d\d\)$/);
    expect((create.panels as unknown[]).length).toBeGreaterThan(0);
    expect(page.bridge.calls.find((c) => c.cmd === 'boq_link_to_model')!.args).toEqual({
      projectId: 41,
      modelId: 1234,
      dslJson: JSON.stringify(WARDROBE.dsl),
    });
    expect(screen.getByText('Смета #41 создана')).toBeTruthy();
    await tickAsync(799);
    expect(where()).toBe('/chat');
    await tickAsync(1);
    expect(where()).toBe('/boq');
  });

  it('a failed link shows the native text and offers the transfer again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    page.bridge.handlers.boq_create_project = () => 5;
    page.bridge.handlers.boq_link_to_model = () => {
      throw 'Failed to open BOQ database at /x';
    };
    await generated();
    await act(async () => fireEvent.click(screen.getByText('Передать в смету')));
    await flush();
    expect(page.boxes).toEqual(['❌ Ошибка передачи в смету: Failed to open BOQ database at /x']);
    expect(screen.getByText('Передать в смету')).toBeTruthy();
  });

  it('a model without panels creates nothing', async () => {
    generateAnswers.push({ status: 200, body: { ...WARDROBE, dsl: { type: 'wardrobe', metadata: {}, objects: [{ element_type: 'fastener' }] } } });
    await generated();
    await act(async () => fireEvent.click(screen.getByText('Передать в смету')));
    await flush();
    expect(page.boxes).toEqual(['⚠️ Не удалось извлечь панели из модели. DSL пустой?']);
    expect(page.bridge.calls.some((c) => c.cmd === 'boq_create_project')).toBe(false);
  });
});
