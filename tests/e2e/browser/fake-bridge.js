// Init script: a stand-in for the native bridge, installed before any page script runs.
// Every call is recorded in window.__morvexCalls so the flows can count them.
(config) => {
  const secrets = new Map(Object.entries(config.secrets || {}));
  const calls = [];
  const callbacks = new Map();
  let nextId = 1;
  window.__morvexCalls = calls;
  window.__morvexEmit = (event, payload) => {
    for (const [id, cb] of callbacks) cb({ event, id, payload });
  };
  if (config.onboardingChecked) sessionStorage.setItem('zelk_onboarding_checked', '1');
  const handlers = {
    'plugin:secret-store|get': ({ key }) => (secrets.has(key) ? secrets.get(key) : null),
    'plugin:secret-store|set': ({ key, value }) => void secrets.set(key, value),
    'plugin:secret-store|remove': ({ key }) => void secrets.delete(key),
    'plugin:event|listen': () => nextId++,
    'plugin:event|unlisten': () => null,
    'plugin:dialog|message': () => null,
    bazis_status: () =>
      config.bazisRunning
        ? { running: true, pid: 4242, process_name: 'bazis.exe' }
        : { running: false, pid: null, process_name: null },
  };
  window.__MORVEX__ = {
    platform: { os: 'linux', separator: '/' },
    serviceUrl: config.serviceUrl,
    defaultExchangeDir: '/home/designer/BazisExchange',
    transformCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      const handler = handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args ?? {});
    },
  };
}
