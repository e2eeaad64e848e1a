import { useEffect, useRef } from 'react';

/** True while the component is shown: an answer that arrives later must not set the state of a gone one. */
export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
