import { useState, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { createEstimateForModel } from '../estimates';
import { tell } from '../src/messages';
import { useAppStore } from '../src/store/appStore';
import type { ChatMessage } from '../src/types';
import { chatTexts as t } from './chatTexts';
import { modelOf, MOVE_TO_BOQ_MS, transferModelId, tzTextFor } from './chatRules';

/**
 * "Передать в смету": a result's model becomes a stored estimate, the message shows its number and
 * the page moves to the estimates a moment later.
 */
export function useEstimateHandOver(mounted: RefObject<boolean>, messages: ChatMessage[]) {
  const navigate = useNavigate();
  // The model id whose hand-over is under way.
  const [transferMarker, setTransferMarker] = useState<number | null>(null);
  // Model id -> the estimate made of it.
  const [estimates, setEstimates] = useState<Record<number, number>>({});

  const transferToEstimate = async (message: ChatMessage) => {
    const user = useAppStore.getState().user;
    const model = modelOf(message);
    if (!user || !model) {
      await tell(t.noModel);
      return;
    }
    const modelId = transferModelId(message);
    setTransferMarker(modelId);
    const tzText = tzTextFor(messages, message);
    try {
      const projectId = await createEstimateForModel({ userId: String(user.id), model, modelId, tzText });
      if (projectId === null) {
        setTransferMarker(null);
        await tell(t.noPanels);
        return;
      }
      if (mounted.current) {
        setEstimates((m) => ({ ...m, [modelId]: projectId }));
        setTransferMarker(null);
      }
      window.setTimeout(() => navigate('/boq'), MOVE_TO_BOQ_MS);
    } catch (err) {
      console.error('BOQ transfer failed:', err);
      if (mounted.current) setTransferMarker(null);
      await tell(t.transferFailed + String(err));
    }
  };

  return { transferMarker, estimates, transferToEstimate };
}
