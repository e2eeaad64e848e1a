import { dialog, invoke } from '../bridge';
import type { BazisProcessStatus, BazisResult, FurnitureModel } from '../types';

// Every call rejects with the native error text itself, a plain string.

export const bazisCommands = {
  status: () => invoke<BazisProcessStatus>('bazis_status', {}),
  writeInput: (exchangeDir: string, dsl: FurnitureModel | unknown) =>
    invoke<string>('bazis_write_input', { exchangeDir, dsl }),
  pollStatus: (exchangeDir: string, timeoutSecs: number = 120) =>
    invoke<BazisResult>('bazis_poll_status', { exchangeDir, timeoutSecs }),
  cleanup: (exchangeDir: string) => invoke<null>('bazis_cleanup', { exchangeDir }),
};

export const referenceModelCommands = {
  /** Hands the model's JSON text and its category to the reference-model script; resolves to its report. */
  commit: (modelJson: string, category: string) =>
    invoke<string>('commit_reference_model', { modelJson, category }),
};

export const fileCommands = {
  read: (path: string) => invoke<string>('read_text_file', { path }),
  write: (path: string, content: string) => invoke<null>('write_text_file', { path, content }),
  /** The native folder picker, opened at `current` when given: the chosen folder, or null when cancelled. */
  async pickDirectory(current?: string | null): Promise<string | null> {
    const chosen = await dialog.open({ directory: true, multiple: false, ...(current ? { defaultPath: current } : {}) });
    return typeof chosen === 'string' ? chosen : null;
  },
};
