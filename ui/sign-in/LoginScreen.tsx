import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { deepLink, isInsideApp, loadEventApi } from '../src/bridge';
import {
  currentAuthToken,
  failureStatus,
  getDeviceId,
  loadAuthToken,
  serviceApi,
  setAuthToken,
} from '../src/api/service';
import { failureTextOr } from '../src/messages';
import { useAppStore } from '../src/store/appStore';
import type { User } from '../src/types';
import { loginTexts as t } from './texts';

type View = 'form' | 'sent' | 'verifying';

/** The link scheme of the program; links of any other scheme never sign in. */
export const LINK_SCHEME = 'zelk:';
/** Session-storage mark: the link that started the program has been read in this run. */
export const LAUNCH_LINK_READ_KEY = 'zelk_launch_link_read';

/** The token of a sign-in link: the first non-empty `token` of a `zelk` URL, else null. */
export function linkToken(payload: unknown): string | null {
  if (typeof payload !== 'string') return null;
  let url: URL;
  try {
    url = new URL(payload);
  } catch {
    return null;
  }
  if (url.protocol !== LINK_SCHEME) return null;
  return url.searchParams.get('token') || null;
}

/** The token of the page's own address: `token`, else `magic`. */
export function addressToken(search: string): string | null {
  const query = new URLSearchParams(search);
  return query.get('token') || query.get('magic') || null;
}

/** The address as the service receives it: trimmed and lower-cased (full Unicode). */
export function normaliseAddress(address: string): string {
  return address.trim().toLowerCase();
}

// The link that started the program is read once per run of the page: later showings of the
// screen (after a sign-out, after a reload of the page) must not verify it again.
let launchLinkRead = false;

function takeLaunchLinkTurn(): boolean {
  if (launchLinkRead) return false;
  launchLinkRead = true;
  try {
    if (sessionStorage.getItem(LAUNCH_LINK_READ_KEY)) return false;
    sessionStorage.setItem(LAUNCH_LINK_READ_KEY, '1');
  } catch {
    // without session storage the mark lasts as long as this page
  }
  return true;
}

/** For tests: a fresh run of the page. */
export function resetLaunchLinkForTests(): void {
  launchLinkRead = false;
}

/** Sign-in by e-mailed link; also resumes a stored sign-in. */
export function LoginScreen() {
  const setUser = useAppStore((s) => s.setUser);
  const navigate = useNavigate();
  const [address, setAddress] = useState('');
  const [view, setView] = useState<View>('form');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const sendingNow = useRef(false);
  const signIn = useRef<(user: User, resumed?: boolean) => void>(() => undefined);
  const verify = useRef<(token: string) => void>(() => undefined);

  // A sign-in by link goes to the chat. A resumed one (the page loaded again, also after its web
  // process was restarted) keeps the screen the page was loaded at; the route table takes the
  // start address, and any address that names no screen, to the chat.
  signIn.current = (user: User, resumed = false) => {
    setUser(user);
    if (!resumed) navigate('/chat');
  };

  verify.current = (token: string) => {
    setView('verifying');
    setError(null);
    serviceApi
      .verifyToken(token, getDeviceId())
      .then((user) => {
        if (!user) throw new Error(t.linkInvalid);
        signIn.current(user);
      })
      .catch((err: unknown) => {
        setError(failureTextOr(err, t.linkInvalid));
        setView('form');
      });
  };

  useEffect(() => {
    let shown = true;
    const insideApp = isInsideApp();

    // 1. Resumption. Its answer counts only while the token in use is still the one it was sent
    // with, so a late answer never undoes a sign-in by link.
    void loadAuthToken().then((token) => {
      if (!token) return;
      serviceApi
        .me()
        .then((answer) => {
          if (currentAuthToken() !== token) return;
          if (answer?.user) signIn.current(answer.user, true);
        })
        .catch((err: unknown) => {
          if (currentAuthToken() !== token) return;
          // Only a refused token is forgotten; without the service it is tried again next start.
          const status = failureStatus(err);
          if (status === 401 || status === 403) void setAuthToken('');
        });
    });

    // 2. Address token.
    const fromAddress = addressToken(window.location.search);
    if (fromAddress) verify.current(fromAddress);

    // 3. Link subscription, one per showing.
    let unlisten: (() => Promise<void>) | null = null;
    if (insideApp) {
      loadEventApi()
        .then(({ listen }) =>
          listen<string>('deep-link', ({ payload }) => {
            if (!shown) return;
            const token = linkToken(payload);
            if (token) verify.current(token);
          }),
        )
        .then((remove) => {
          if (shown) unlisten = remove;
          else void remove().catch(() => undefined);
        })
        .catch(() => undefined);
    }

    // 4. A link that started the program raised no event: read it once.
    if (insideApp && takeLaunchLinkTurn()) {
      deepLink
        .current()
        .then((links) => {
          const token = Array.isArray(links) ? linkToken(links[0]) : null;
          if (token) verify.current(token);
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
    if (!address.includes('@') || sendingNow.current) return;
    sendingNow.current = true;
    setSending(true);
    setError(null);
    serviceApi
      .requestLink(normaliseAddress(address))
      .then(() => setView('sent'))
      .catch((err: unknown) => setError(failureTextOr(err, t.sendFailed)))
      .finally(() => {
        sendingNow.current = false;
        setSending(false);
      });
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
            <p className="text-xs text-muted text-center">
              {t.note1}
              <br />
              {t.note2}
            </p>
          </form>
        )}

        {view === 'sent' && (
          <div className="text-center space-y-4">
            <div className="text-4xl">📬</div>
            <p className="text-sm">
              {t.sentTo}
              <br />
              <span className="font-mono text-fg">{address}</span>
            </p>
            <p className="text-xs text-muted">
              {t.openMail}
              <b>{t.openButton}</b>
              {'.'}
              <br />
              {t.linkValid}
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
