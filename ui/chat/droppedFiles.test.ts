import { afterEach, describe, expect, it, vi } from 'vitest';
import { dropPairing, droppedFile, mediaTypeOf, PAIRING_MS } from './droppedFiles';
import { readDataUrl } from './intake';

afterEach(() => {
  vi.useRealTimers();
});

describe('dropPairing', () => {
  it('pairs a page drop with the window event in either order, within the pairing time only', async () => {
    vi.useFakeTimers();
    const pairing = dropPairing();

    pairing.windowDropped(['/a.pdf']);
    await expect(pairing.pageDropped()).resolves.toEqual(['/a.pdf']);

    const waiting = pairing.pageDropped();
    vi.advanceTimersByTime(PAIRING_MS - 10);
    pairing.windowDropped(['/b.pdf']);
    await expect(waiting).resolves.toEqual(['/b.pdf']);

    // An event long before the page's drop belongs to another drop (one on the sidebar, say).
    pairing.windowDropped(['/old.pdf']);
    vi.advanceTimersByTime(PAIRING_MS + 1);
    const late = pairing.pageDropped();
    vi.advanceTimersByTime(PAIRING_MS + 1);
    await expect(late).resolves.toBeNull();

    // A page drop left waiting is superseded by the next one; each event is taken once.
    const first = pairing.pageDropped();
    const second = pairing.pageDropped();
    await expect(first).resolves.toBeNull();
    pairing.windowDropped(['/c.pdf']);
    await expect(second).resolves.toEqual(['/c.pdf']);
    const again = pairing.pageDropped();
    pairing.dispose();
    await expect(again).resolves.toBeNull();
  });
});

describe('droppedFile', () => {
  it.each([
    ['/h/ТЗ.PDF', 'application/pdf'],
    ['/h/фото.JPG', 'image/jpeg'],
    ['/h/scan.png', 'image/png'],
    ['/h/model.json', 'application/json'],
    ['/h/plan.dxf', ''],
  ])('%s is read whole, named by its last part, as %s', async (path, type) => {
    const read = vi.fn(async () => new Uint8Array([1, 2, 3]));
    const file = await droppedFile(path, read);
    expect(read).toHaveBeenCalledWith(path);
    expect(file.name).toBe(path.slice(path.lastIndexOf('/') + 1));
    expect(file.type).toBe(type);
    expect(await readDataUrl(file)).toMatch(/,AQID$/);
  });

  it('a file the intake refuses by name is not read; a failed read names the file', async () => {
    const read = vi.fn(async () => new Uint8Array());
    for (const path of ['/h/old.dwg', '/h/notes.txt', '/h/Проекты']) {
      expect((await droppedFile(path, read)).name).toBe(path.slice(3));
    }
    expect(read).not.toHaveBeenCalled();
    await expect(droppedFile('/h/a.pdf', () => Promise.reject('forbidden path: /h/a.pdf'))).rejects.toThrow(
      '❌ Не удалось прочитать перетащенный файл «a.pdf».',
    );
  });

  it('media types follow the name, case aside', () => {
    expect([mediaTypeOf('A.WEBP'), mediaTypeOf('noext'), mediaTypeOf('x.tar.gz')]).toEqual(['image/webp', '', '']);
  });
});
