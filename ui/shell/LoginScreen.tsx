import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { isInsideApp, loadEventApi } from '../src/bridge';
import {
  currentAuthToken,
  getDeviceId,
  loadAuthToken,
  serviceApi,
  setAuthToken,
} from '../src/api/service';
import { useAppStore } from '../src/store/appStore';
import type { User } from '../src/types';
import { loginTexts as t } from './texts';

type View = 'form' | 'sent' | 'verifying';

function messageOf(err: unknown): string | undefined {
  if (err instanceof Error) return err.message;
  return typeof err === 'string' ? err : undefined;
}

/** Sign-in by e-mailed link; also resumes a stored sign-in. */
export function LoginScreen() {
  const setUser = useAppStore((s) => s.setUser);
  const navigate = useNavigate();
  const [address, setAddress] = useState('');
  const [view, setView] = useState<View>('form');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const signIn = useRef<(user: User) => void>(() => undefined);
  const verify = useRef<(token: string) => void>(() => undefined);

  signIn.current = (user: User) => {
    setUser(user);
    navigate('/chat');
  };

  verify.current = (token: string) => {
    setView('verifying');
    setError(null);
    serviceApi
      .verifyToken(token, getDeviceId())
      .then((user) => signIn.current(user))
      .catch((err: unknown) => {
        setError(messageOf(err) ?? t.linkInvalid);
        setView('form');
      });
  };

  useEffect(() => {
    let shown = true;

    // Resumption: its answer counts only while the stored token is still the one it was sent with.
    void loadAuthToken().then((token) => {
      if (!token) return;
      serviceApi
        .me()
        .then((answer) => {
          if (currentAuthToken() === token && answer?.user) signIn.current(answer.user);
        })
        .catch(() => {
          if (currentAuthToken() === token) void setAuthToken('');
        });
    });

    const query = new URLSearchParams(window.location.search);
    const addressToken = query.get('token') || query.get('magic');
    if (addressToken) verify.current(addressToken);

    let unlisten: (() => Promise<void>) | null = null;
    if (isInsideApp()) {
      loadEventApi()
        .then(({ listen }) =>
          listen<string>('deep-link', ({ payload }) => {
            let url: URL;
            try {
              url = new URL(String(payload));
            } catch {
              return;
            }
            const token = url.searchParams.get('token');
            if (token) verify.current(token);
          }),
        )
        .then((remove) => {
          if (shown) unlisten = remove;
          else void remove().catch(() => undefined);
        })
        .catch(() => undefined);
    }

    return () => {
      shown = false;
      if (unlisten) void unlisten().catch(() => undefined);
    };
  }, []);

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    if (!address.includes('@') || sending) return;
    setSending(true);
    setError(null);
    serviceApi
      .requestLink(address.trim().toLowerCase())
      .then(() => setView('sent'))
      .catch((err: unknown) => setError(messageOf(err) ?? t.sendFailed))
      .finally(() => setSending(false));
  };

  const subtitle =
    view === 'form' ? t.subtitleForm : view === 'sent' ? t.subtitleSent : t.subtitleVerifying;

  return (
    <div className="h-screen flex items-center justify-center bg-bg text-fg p-4">
      <div className="card w-full max-w-sm space-y-6">
        <div className="text-center">
          <div className="mx-auto w-14 h-14 rounded-xl bg-accent flex items-center justify-center text-xl font-bold text-black tracking-tight">
            {t.badge}
          </div>
          <h1 className="mt-3 text-xl font-semibold">{t.product}</h1>
          <p className="text-sm text-muted">{subtitle}</p>
        </div>

        {view === 'form' && (
          <form className="space-y-3" onSubmit={onSubmit}>
            <input
              className="input"
              type="email"
              required
              autoFocus
              placeholder={t.emailPlaceholder}
              value={address}
              onChange={(e) => setAddress(e.target.value)}
            />
            {error ? <p className="text-xs text-red-400 text-center">{error}</p> : null}
            <button
              type="submit"
              className="btn btn-primary w-full"
              disabled={!address.includes('@') || sending}
            >
              {sending ? t.sending : t.send}
            </button>
          </form>
        )}

        {view === 'sent' && (
          <div className="text-center space-y-4">
            <p className="text-sm">
              {t.sentTo}
              <br />
              <span className="font-mono text-fg">{address}</span>
            </p>
            <button
              type="button"
              className="btn btn-secondary w-full text-xs"
              onClick={() => {
                setView('form');
                setError(null);
              }}
            >
              {t.sendAgain}
            </button>
          </div>
        )}

        {view === 'verifying' && (
          <div className="text-center py-4">
            <div className="text-2xl animate-pulse">⏳</div>
            <p className="mt-2 text-sm text-muted">{t.verifying}</p>
          </div>
        )}
      </div>
    </div>
  );
}
