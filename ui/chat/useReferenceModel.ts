import { useState, type RefObject } from 'react';
import { referenceModelCommands } from '../src/api/native';
import { tell } from '../src/messages';
import { referenceTexts } from './chatTexts';
import type { PendingReference } from './intake';

/** A reference model the intake offered for the training dataset, until it is committed or dismissed. */
export function useReferenceModel(mounted: RefObject<boolean>) {
  const [reference, setReference] = useState<PendingReference | null>(null);

  const offer = (pending: PendingReference) => {
    if (mounted.current) setReference(pending);
  };

  /** Commits the model's own text under the category; a failure keeps the dialog with its inputs. */
  const commit = async (category: string) => {
    if (!reference) return;
    try {
      const answer = await referenceModelCommands.commit(reference.text, category);
      await tell(`✅ ${String(answer)}`);
      if (mounted.current) setReference(null);
    } catch (err) {
      console.error('Commit failed:', err);
      await tell(referenceTexts.failed + String(err));
    }
  };

  return { reference, offer, dismiss: () => setReference(null), commit };
}
