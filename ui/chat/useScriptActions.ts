import { useEffect, useRef, useState, type RefObject } from 'react';
import type { ChatMessage } from '../src/types';
import { COPY_NOTICE_MS, generationIdOf, scriptFileName } from './chatRules';

/** What the program reported of one download (see the native download handling). */
export interface DownloadNote {
  path: string | null;
  error: string | null;
}

/** The file name a message's script downloads under; the current time for a message without an id. */
function downloadName(message: ChatMessage): string {
  return scriptFileName(generationIdOf(message));
}

/**
 * Download and copy of a message's script. Messages are told apart by a key of the page's; a copy's
 * notice shows for a while, and where the program put a download is noted beside its message.
 */
export function useScriptActions(mounted: RefObject<boolean>) {
  const [copiedKey, setCopiedKey] = useState<string | null>(null);
  const [downloads, setDownloads] = useState<Record<string, DownloadNote>>({});
  // Download file name -> the message key it belongs to.
  const downloadOwners = useRef(new Map<string, string>());

  // Where the program put a download; matched to its message by the file name.
  useEffect(() => {
    const onDownload = (e: Event) => {
      const detail = (e as CustomEvent<{ name?: string; path?: string | null; error?: string | null }>).detail;
      const key = detail?.name ? downloadOwners.current.get(detail.name) : undefined;
      if (!key) return;
      setDownloads((d) => ({ ...d, [key]: { path: detail.path ?? null, error: detail.error ?? null } }));
    };
    window.addEventListener('morvex-download', onDownload);
    return () => window.removeEventListener('morvex-download', onDownload);
  }, []);

  const download = (message: ChatMessage, key: string) => {
    const name = downloadName(message);
    downloadOwners.current.set(name, key);
    const url = URL.createObjectURL(new Blob([message.js ?? ''], { type: 'text/javascript' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    URL.revokeObjectURL(url);
  };

  const copy = (message: ChatMessage, key: string) => {
    navigator.clipboard.writeText(message.js ?? '').then(
      () => {
        if (!mounted.current) return;
        setCopiedKey(key);
        window.setTimeout(() => {
          if (mounted.current) setCopiedKey((c) => (c === key ? null : c));
        }, COPY_NOTICE_MS);
      },
      (err) => console.error('Copy failed', err),
    );
  };

  return { copiedKey, downloads, download, copy };
}
