import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appendTranscript, barHeight, formatSeconds, NOTE_MS, VoiceRecorder } from './VoiceRecorder';

// A stand-in for the platform's recorder: hands over one piece of the configured size on stop.
class FakeRecorder {
  static supported = new Set(['audio/webm;codecs=opus', 'audio/webm']);
  static instances: FakeRecorder[] = [];
  static pieceSize = 5000;
  static reportedType: string | undefined;
  static isTypeSupported = (type: string) => FakeRecorder.supported.has(type);
  state: 'inactive' | 'recording' = 'inactive';
  mimeType: string;
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  stopCalls = 0;
  constructor(
    public stream: unknown,
    public options?: { mimeType?: string; audioBitsPerSecond?: number },
  ) {
    this.mimeType = FakeRecorder.reportedType ?? options?.mimeType ?? '';
    FakeRecorder.instances.push(this);
  }
  start() {
    this.state = 'recording';
  }
  stop() {
    this.stopCalls += 1;
    this.state = 'inactive';
    this.ondataavailable?.({ data: new Blob([new Uint8Array(FakeRecorder.pieceSize)]) });
    this.onstop?.();
  }
}

class FakeAudioContext {
  static instances: FakeAudioContext[] = [];
  closed = false;
  constructor() {
    FakeAudioContext.instances.push(this);
  }
  createMediaStreamSource() {
    return { connect: vi.fn() };
  }
  createAnalyser() {
    return {
      fftSize: 2048,
      get frequencyBinCount() {
        return this.fftSize / 2;
      },
      getByteFrequencyData: (a: Uint8Array) => a.fill(128),
    };
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
}

let tracks: { stop: ReturnType<typeof vi.fn> }[];
let getUserMedia: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  FakeRecorder.instances = [];
  FakeRecorder.pieceSize = 5000;
  FakeRecorder.reportedType = undefined;
  FakeRecorder.supported = new Set(['audio/webm;codecs=opus', 'audio/webm']);
  FakeAudioContext.instances = [];
  tracks = [];
  getUserMedia = vi.fn(async () => {
    const track = { stop: vi.fn() };
    tracks.push(track);
    return { getTracks: () => [track] };
  });
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.stubGlobal('requestAnimationFrame', vi.fn(() => 1));
  vi.stubGlobal('cancelAnimationFrame', vi.fn());
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const button = () => screen.getByRole('button');
async function click() {
  await act(async () => {
    fireEvent.click(button());
  });
}
async function tick(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
}

function setup(props: Partial<Parameters<typeof VoiceRecorder>[0]> = {}) {
  const onTranscript = vi.fn();
  const transcribe = vi.fn(async (_: Blob) => ({ text: 'шкаф 2400' }));
  const view = render(<VoiceRecorder onTranscript={onTranscript} transcribe={transcribe} {...props} />);
  return { onTranscript, transcribe, view };
}

describe('time and meter', () => {
  it.each([
    [0, '0:00'],
    [75, '1:15'],
    [90, '1:30'],
    [600, '10:00'],
  ])('%s s reads %s', (s, text) => expect(formatSeconds(s)).toBe(text));

  it('bars keep between 15 % and 100 %', () => {
    expect(barHeight(0, 0)).toBe(0.15);
    expect(barHeight(1, 2)).toBe(1);
    expect(barHeight(0.5, 0)).toBe(0.5);
  });
});

describe('a transcript in a field', () => {
  it.each([
    ['', 'ЛДСП 18', 'ЛДСП 18'],
    ['Кромка ABS', 'ЛДСП 18', 'Кромка ABS ЛДСП 18'],
    ['Кромка ABS\n', 'ЛДСП 18', 'Кромка ABS\n ЛДСП 18'],
  ])('%j + %j', (field, heard, result) => {
    expect(appendTranscript(field, heard)).toBe(result);
  });
});

describe('VoiceRecorder', () => {
  it('records, counts, stops on click and hands the transcript over', async () => {
    const { onTranscript, transcribe } = setup();
    expect(button().textContent).toBe(' Записать голосом');
    await click();
    const recorder = FakeRecorder.instances[0];
    expect(recorder.options).toEqual({ mimeType: 'audio/webm;codecs=opus', audioBitsPerSecond: 32000 });
    expect(button().textContent).toBe(' Остановить (0:00 / 1:30)');
    expect(screen.getByTestId('voice-meter').children).toHaveLength(20);
    await tick(75_000);
    expect(button().textContent).toBe(' Остановить (1:15 / 1:30)');
    await click();
    expect(transcribe).toHaveBeenCalledTimes(1);
    expect(transcribe.mock.calls[0][0].type).toBe('audio/webm;codecs=opus');
    expect(onTranscript).toHaveBeenCalledWith('шкаф 2400');
    expect(button().textContent).toBe(' Записать голосом');
    expect(tracks[0].stop).toHaveBeenCalled();
    expect(FakeAudioContext.instances[0].closed).toBe(true);
  });

  it.each([
    [90, '1:30 / 1:30', 90_000],
    [1, '0:01 / 0:01', 1000],
  ])('stops by itself at maxSeconds %s', async (max, label, ms) => {
    FakeRecorder.pieceSize = 10; // keep the status on the stopped recording's notice
    setup({ maxSeconds: max });
    await click();
    await tick(ms - 1);
    expect(FakeRecorder.instances[0].stopCalls).toBe(0);
    if (max > 1) expect(button().textContent).toBe(` Остановить (${formatSeconds(max - 1)} / ${label.split(' / ')[1]})`);
    await tick(1);
    expect(FakeRecorder.instances[0].stopCalls).toBe(1);
    expect(screen.getByText('Слишком короткая запись')).toBeTruthy();
  });

  it('a short recording is not sent', async () => {
    FakeRecorder.pieceSize = 999;
    const { transcribe } = setup();
    await click();
    await click();
    expect(transcribe).not.toHaveBeenCalled();
    expect(screen.getByText('Слишком короткая запись')).toBeTruthy();
    expect(button().textContent).toBe(' Записать голосом');
  });

  it('without webm the recorder gets no options and the blob the reported type or audio/webm', async () => {
    FakeRecorder.supported = new Set();
    const { transcribe } = setup();
    await click();
    expect(FakeRecorder.instances[0].options).toBeUndefined();
    await click();
    expect(transcribe.mock.calls[0][0].type).toBe('audio/webm');
    FakeRecorder.reportedType = 'audio/ogg';
    await click();
    await click();
    expect(transcribe.mock.calls[1][0].type).toBe('audio/ogg');
    // each recording has its own audio context, none left open
    expect(FakeAudioContext.instances).toHaveLength(2);
    expect(FakeAudioContext.instances.every((c) => c.closed)).toBe(true);
  });

  const failure = (name: string, message: string) => Object.assign(new Error(message), { name });
  const noMicrophone = 'Микрофон не найден. Подключите микрофон и попробуйте снова.';

  // What the web views answer: WebKit says a missing microphone is an unmet constraint.
  it.each([
    [failure('NotAllowedError', 'denied'), 'Доступ к микрофону запрещён. Разрешите в системе.'],
    [failure('OverconstrainedError', 'Invalid constraint'), noMicrophone],
    [failure('NotFoundError', 'Requested device not found'), noMicrophone],
    [failure('NotReadableError', 'Could not start audio source'), 'Не удалось запустить запись'],
    [{}, 'Не удалось запустить запись'],
  ])('a failed start shows its text in Russian and a new start clears it', async (failure, text) => {
    getUserMedia.mockRejectedValueOnce(failure);
    setup();
    await click();
    expect(screen.getByText(text)).toBeTruthy();
    expect(document.body.textContent).not.toMatch(/[A-Za-z]/);
    expect(button().textContent).toBe(' Записать голосом');
    await click();
    expect(screen.queryByText(text)).toBeNull();
    expect(button().textContent).toBe(' Остановить (0:00 / 1:30)');
  });

  it('a recorder that cannot be made releases the microphone', async () => {
    vi.stubGlobal(
      'MediaRecorder',
      Object.assign(
        function () {
          throw failure('NotSupportedError', 'The MediaRecorder is unsupported on this platform');
        },
        { isTypeSupported: () => false },
      ),
    );
    setup();
    await click();
    expect(screen.getByText('Не удалось запустить запись')).toBeTruthy();
    expect(screen.queryByText(/MediaRecorder/)).toBeNull();
    expect(tracks[0].stop).toHaveBeenCalled();
    expect(FakeAudioContext.instances[0].closed).toBe(true);
  });

  it.each([
    [new Error('HTTP 502'), 'HTTP 502'],
    [new Error(''), 'Ошибка распознавания'],
  ])('a failed transcription shows its text, back to idle after 3 s', async (failure, text) => {
    const { onTranscript } = setup({ transcribe: vi.fn(async () => Promise.reject(failure)) });
    await click();
    await click();
    expect(onTranscript).not.toHaveBeenCalled();
    expect(screen.getByText(text)).toBeTruthy();
    const block = button().parentElement!.parentElement!;
    expect(block.dataset.voiceStatus).toBe('error');
    await tick(3000);
    expect(block.dataset.voiceStatus).toBe('idle');
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('passes an empty transcript unchanged', async () => {
    const { onTranscript } = setup({ transcribe: vi.fn(async () => ({ text: '' })) });
    await click();
    await click();
    expect(onTranscript).toHaveBeenCalledWith('');
  });

  it('disabled during a recording: the button is off, the counter still stops it', async () => {
    const { view, onTranscript, transcribe } = setup({ maxSeconds: 3 });
    await click();
    view.rerender(<VoiceRecorder onTranscript={onTranscript} transcribe={transcribe} maxSeconds={3} disabled />);
    expect((button() as HTMLButtonElement).disabled).toBe(true);
    await tick(3000);
    expect(transcribe).toHaveBeenCalledTimes(1);
  });

  it('compact: icon only, tooltip by status, no error text', async () => {
    getUserMedia.mockRejectedValueOnce(Object.assign(new Error('x'), { name: 'NotAllowedError' }));
    setup({ compact: true, className: 'extra' });
    expect(button().title).toBe('Записать голосом');
    expect(button().className).toContain('extra');
    await click();
    expect(screen.queryByText(/Доступ/)).toBeNull();
    await click();
    expect(button().title).toBe('Остановить запись');
    expect(button().className).toContain('btn-primary');
    expect(button().textContent).toBe('');
  });

  it('compact: a missing microphone is said above the button for a while, and gone at the next start', async () => {
    getUserMedia.mockRejectedValue(failure('OverconstrainedError', 'Invalid constraint'));
    setup({ compact: true });
    await click();
    expect(screen.getByRole('alert').textContent).toBe(noMicrophone);
    expect(button().title).toBe('Записать голосом');
    await tick(NOTE_MS);
    expect(screen.queryByRole('alert')).toBeNull();

    await click();
    expect(screen.getByRole('alert').textContent).toBe(noMicrophone);
    getUserMedia.mockImplementation(async () => ({ getTracks: () => [{ stop: vi.fn() }] }));
    await click();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(button().title).toBe('Остановить запись');
  });

  it('compact: near the window\'s right edge the note opens to the left', async () => {
    getUserMedia.mockRejectedValue(failure('NotFoundError', 'Requested device not found'));
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ left: window.innerWidth - 60 } as DOMRect);
    setup({ compact: true });
    await click();
    expect(screen.getByRole('alert').className).toContain('right-0');
  });

  it('a second click while the microphone request is open starts nothing more', async () => {
    let answer!: (s: unknown) => void;
    getUserMedia.mockImplementationOnce(() => new Promise((r) => (answer = r)));
    setup();
    await click();
    await click();
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    const track = { stop: vi.fn() };
    await act(async () => answer({ getTracks: () => [track] }));
    expect(FakeRecorder.instances).toHaveLength(1);
  });

  it('removal releases the microphone and the context', async () => {
    const { view } = setup();
    await click();
    view.unmount();
    expect(tracks[0].stop).toHaveBeenCalled();
    expect(FakeAudioContext.instances[0].closed).toBe(true);
  });
});
