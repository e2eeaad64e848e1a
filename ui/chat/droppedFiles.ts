// Files dropped onto the window from another program. The web view hands the page's drop no File
// for them; the window instead tells the page their paths in its own drop event and lets the page
// read exactly those paths. The page's drop and the window's event are paired here.
import { fs } from '../src/bridge';
import { chatTexts as t } from './chatTexts';
import { intakeRoute } from './chatRules';

/** The window's event for a drop from another program; its payload is `{ paths }`. */
export const DROP_EVENT = 'drag-drop';

/** How far apart the page's drop and the window's event may come and still be one drop. */
export const PAIRING_MS = 1500;

const IMAGE_TYPES: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
  tif: 'image/tiff',
  tiff: 'image/tiff',
  avif: 'image/avif',
  heic: 'image/heic',
};

/** The media type the file chooser would give the file, by its name: what the intake routes by. */
export function mediaTypeOf(name: string): string {
  const lower = name.toLowerCase();
  const dot = lower.lastIndexOf('.');
  if (dot < 0) return '';
  const ext = lower.slice(dot + 1);
  if (ext === 'pdf') return 'application/pdf';
  if (ext === 'json') return 'application/json';
  return IMAGE_TYPES[ext] ?? '';
}

export const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/** Whether a page drop may be one of files from another program, judged by what it offers. */
export function offersUris(types: readonly string[] | undefined): boolean {
  return !!types && Array.from(types).includes('text/uri-list');
}

/**
 * A dropped path as the intake's File. A file the intake refuses by its name is not read at all;
 * a failed read is told as a refusal of that file.
 */
export async function droppedFile(
  path: string,
  read: (path: string) => Promise<Uint8Array> = fs.readFile,
): Promise<File> {
  const name = baseName(path);
  const type = mediaTypeOf(name);
  const route = intakeRoute(name, type);
  if (route === 'dwg' || route === 'unsupported') return new File([], name, { type });
  let bytes: Uint8Array;
  try {
    bytes = await read(path);
  } catch (err) {
    throw new Error(t.dropUnreadable(name), { cause: err });
  }
  return new File([bytes as BlobPart], name, { type });
}

/**
 * Pairs the page's drops that carry no files with the window's drop events. Whichever comes first
 * waits for the other up to PAIRING_MS; a page drop left unpaired gets null.
 */
export function dropPairing(now: () => number = Date.now) {
  let event: { paths: string[]; at: number } | null = null;
  let waiting: ((paths: string[] | null) => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;

  return {
    /** The window's event arrived. */
    windowDropped(paths: string[]) {
      if (waiting) {
        const take = waiting;
        waiting = null;
        clearTimeout(timer);
        take(paths);
      } else {
        event = { paths, at: now() };
      }
    },
    /** The page saw a drop without files: resolves with the paths of the window's drop, or null. */
    pageDropped(): Promise<string[] | null> {
      const held = event;
      event = null;
      if (held && now() - held.at <= PAIRING_MS) return Promise.resolve(held.paths);
      // A page drop still waiting is superseded: it gets nothing.
      waiting?.(null);
      clearTimeout(timer);
      return new Promise((resolve) => {
        waiting = resolve;
        timer = setTimeout(() => {
          waiting = null;
          resolve(null);
        }, PAIRING_MS);
      });
    },
    dispose() {
      clearTimeout(timer);
      waiting?.(null);
      waiting = null;
      event = null;
    },
  };
}
