import { useEffect, useRef } from 'react';
import { useLocation } from 'react-router';
import { useAppStore } from '../src/store/appStore';

/**
 * WebKit keeps an undo step for every edit typed, in the page's process and in the window's, until the
 * page's document changes, which a single-page program's never does: a working day's typing would stay
 * in memory. A frame's document changing ends the whole page's undo history in both processes, so this
 * hidden frame is sent to a new blank document whenever the screen changes. The old screen's fields are
 * gone by then, and their undo steps have nothing left to undo.
 */
export function UndoHistoryEnd() {
  const { pathname, search } = useLocation();
  const signedIn = useAppStore((s) => s.user != null);
  const screen = `${signedIn}${pathname}${search}`;
  const frame = useRef<HTMLIFrameElement>(null);
  const ended = useRef(screen);
  useEffect(() => {
    if (ended.current === screen) return;
    ended.current = screen;
    frame.current?.contentWindow?.location.replace('about:blank');
  }, [screen]);
  return <iframe ref={frame} hidden tabIndex={-1} aria-hidden title="" />;
}
