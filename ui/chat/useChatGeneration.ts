import { useEffect, useRef, useState, type RefObject } from 'react';
import { fileCommands } from '../src/api/native';
import { serviceApi } from '../src/api/service';
import { nonEmptyMessageOr } from '../src/messages';
import { IMAGE_ONLY_TEXT, useAppStore } from '../src/store/appStore';
import type { ChatMessage } from '../src/types';
import { chatTexts as t } from './chatTexts';
import {
  GENERATION_STAGES,
  generationIdOf,
  modelOf,
  nextProgress,
  PROGRESS_TICK_MS,
  RESULT_HOLD_MS,
  resultText,
  scriptOf,
  scriptPath,
  stageFor,
} from './chatRules';

/**
 * Sends a request to the generation service, saves the script into the exchange folder and puts the
 * answer into the chat that asked; meanwhile a simulated progress climbs through the stages.
 */
export function useChatGeneration(mounted: RefObject<boolean>) {
  const [generating, setGenerating] = useState(false);
  const [askingChatId, setAskingChatId] = useState<string | null>(null);
  const [progress, setProgress] = useState(0);
  const [stage, setStage] = useState(0);
  const resultArrived = useRef(false);

  // The simulated progress, from the moment the generating flag is set.
  useEffect(() => {
    if (!generating) return;
    resultArrived.current = false;
    let current = 0;
    setProgress(0);
    setStage(0);
    const timer = window.setInterval(() => {
      if (resultArrived.current) return;
      current = nextProgress(current, Math.random());
      setProgress(current);
      setStage(stageFor(current));
    }, PROGRESS_TICK_MS);
    return () => window.clearInterval(timer);
  }, [generating]);

  /** Sends the request's text and attached image (either may be empty, not both). */
  const generate = async (text: string, attached: string | null) => {
    // The answer belongs to the chat that asked, whichever is active when it arrives.
    const { activeChatId: chatId, bazisExchangeDir: exchangeDir, updateChat } = useAppStore.getState();
    const addTo = (change: Parameters<typeof updateChat>[1]) => {
      if (chatId) updateChat(chatId, change);
    };
    const userMessage: ChatMessage = { role: 'user', text: text === '' ? IMAGE_ONLY_TEXT : text };
    if (attached !== null) userMessage.imageBase64 = attached;
    addTo({ messages: (m) => [...m, userMessage] });

    setGenerating(true);
    setAskingChatId(chatId);

    try {
      const answer = await serviceApi.generate({ text, imageBase64: attached ?? undefined });
      const model = modelOf(answer);
      const script = scriptOf(answer);
      const id = generationIdOf(answer);

      let savedPath: string | null = null;
      if (script !== null && exchangeDir) {
        const path = scriptPath(exchangeDir, id);
        try {
          await fileCommands.write(path, script);
          savedPath = path;
        } catch (err) {
          console.error('Auto-save to exchange dir failed', err);
        }
      }

      const aiMessage: ChatMessage = { role: 'ai', text: resultText(model, script, id, savedPath), generationId: id };
      if (model) aiMessage.dsl = model;
      if (script !== null) aiMessage.js = script;
      if (answer.provider !== undefined) aiMessage.provider = answer.provider;
      if (savedPath !== null) aiMessage.savedPath = savedPath;
      addTo({ messages: (m) => [...m, aiMessage], ...(model ? { currentDsl: model } : {}) });

      resultArrived.current = true;
      setProgress(100);
      setStage(GENERATION_STAGES.length - 1);
      window.setTimeout(() => {
        if (mounted.current) setGenerating(false);
      }, RESULT_HOLD_MS);
    } catch (err) {
      const failed = t.generationFailed + nonEmptyMessageOr(err, t.unknownFailure);
      addTo({ messages: (m) => [...m, { role: 'error', text: failed }] });
      setGenerating(false);
    }
  };

  return { generating, askingChatId, progress, stage, generate };
}
