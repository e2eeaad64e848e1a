import { useRef, useState, type ChangeEvent, type DragEvent, type RefObject } from 'react';
import { serviceApi } from '../src/api/service';
import { tell } from '../src/messages';
import type { TzBrief } from '../src/types';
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

  const stop = (e: DragEvent) => {
    e.preventDefault();
    e.stopPropagation();
  };
  const dropHandlers = {
    onDragEnter: (e: DragEvent) => {
      stop(e);
      setDragging(true);
    },
    onDragOver: stop,
    onDragLeave: (e: DragEvent) => {
      stop(e);
      if (e.target === rootRef.current) setDragging(false);
    },
    onDrop: async (e: DragEvent) => {
      stop(e);
      setDragging(false);
      const file = e.dataTransfer?.files?.[0];
      if (file) await intake(file);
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
