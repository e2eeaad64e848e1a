import { useEffect, useRef, useState, type ChangeEvent, type DragEvent, type RefObject } from 'react';
import { serviceApi } from '../src/api/service';
import { isInsideApp, loadEventApi } from '../src/bridge';
import { failureText, tell } from '../src/messages';
import type { TzBrief } from '../src/types';
import { DROP_EVENT, dropPairing, droppedFile, offersUris } from './droppedFiles';
import { routeIntakeFile, type PendingReference } from './intake';

interface IntakeTargets {
  /** Attaches an image to the next request, as base64. */
  attachImage(base64: string): void;
  offerReference(reference: PendingReference): void;
  /** Puts the brief's prompt into the request field. */
  fillRequest(text: string): void;
}

/**
 * The chat's intake of a chosen or dropped file: a technical task analysed into a brief, an image
 * attached, a reference model offered, or a refusal in a message box; and the drop overlay.
 */
export function useFileIntake(mounted: RefObject<boolean>, targets: IntakeTargets) {
  const [brief, setBrief] = useState<{ brief: TzBrief; sourceName: string } | null>(null);
  const [analysing, setAnalysing] = useState(false);
  const [dragging, setDragging] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);

  const intake = (file: File) =>
    routeIntakeFile(file, {
      analyze: (request) => serviceApi.analyzeTz(request),
      setAnalysing: (on) => {
        if (mounted.current) setAnalysing(on);
      },
      setBrief: (b, sourceName) => {
        if (mounted.current) setBrief({ brief: b, sourceName });
      },
      setImage: (base64) => {
        if (mounted.current) targets.attachImage(base64);
      },
      setReference: targets.offerReference,
      box: tell,
    });

  const onFileChosen = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    if (file) void intake(file);
    e.target.value = '';
  };

  // Drags entered less drags left, over the page and everything in it: the drag is over the page
  // while it is above zero, and leaves the window when it comes back to zero.
  const depth = useRef(0);
  const pairing = useRef(dropPairing());
  const endDrag = () => {
    depth.current = 0;
    setDragging(false);
  };

  // The window's own event for files dropped from another program.
  useEffect(() => {
    if (!isInsideApp()) return;
    const paired = pairing.current;
    let shown = true;
    let unlisten: (() => Promise<void>) | null = null;
    loadEventApi()
      .then(({ listen }) =>
        listen<{ paths?: unknown }>(DROP_EVENT, ({ payload }) => {
          const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p) => typeof p === 'string') : [];
          paired.windowDropped(paths);
        }),
      )
      .then((remove) => {
        if (shown) unlisten = remove;
        else void remove().catch(() => undefined);
      })
      .catch(() => undefined);
    return () => {
      shown = false;
      void unlisten?.().catch(() => undefined);
      paired.dispose();
    };
  }, []);

  // A drag that ends without a drop on the page still takes the overlay away: one started in the
  // page ends here, and Escape clears an overlay left by a drag the page never saw end.
  useEffect(() => {
    if (!dragging) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') endDrag();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('dragend', endDrag);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('dragend', endDrag);
    };
  }, [dragging]);

  const takeDropped = async (path: string) => {
    let file: File;
    try {
      file = await droppedFile(path);
    } catch (err) {
      await tell(failureText(err));
      return;
    }
    await intake(file);
  };

  const stop = (e: DragEvent) => {
    e.preventDefault();
    e.stopPropagation();
  };
  const dropHandlers = {
    onDragEnter: (e: DragEvent) => {
      stop(e);
      depth.current += 1;
      setDragging(true);
    },
    onDragOver: stop,
    onDragLeave: (e: DragEvent) => {
      stop(e);
      depth.current -= 1;
      if (depth.current <= 0) endDrag();
    },
    onDrop: async (e: DragEvent) => {
      stop(e);
      endDrag();
      const file = e.dataTransfer?.files?.[0];
      if (file) return intake(file);
      // Files from another program: the window tells their paths.
      if (!offersUris(e.dataTransfer?.types)) return;
      const paths = await pairing.current.pageDropped();
      if (paths?.[0]) await takeDropped(paths[0]);
    },
  };

  const takeBrief = () => {
    if (!brief) return;
    targets.fillRequest(typeof brief.brief.prompt_for_generator === 'string' ? brief.brief.prompt_for_generator : '');
    setBrief(null);
  };

  return {
    brief,
    takeBrief,
    dismissBrief: () => setBrief(null),
    analysing,
    dragging,
    rootRef,
    onFileChosen,
    dropHandlers,
  };
}
