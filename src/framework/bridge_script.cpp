#include "framework/bridge_script.hpp"

namespace morvex::framework {

namespace {

// The page side of the command channel. Replies come back framed: "1" + JSON for a value,
// "0" + JSON string for a failure, which rejects the call with the bare text.
constexpr const char* kBridge = R"JS((function () {
  if (window.__MORVEX__) return;
  var KEY = __KEY__;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.morvex;
  var callbacks = new Map();
  var nextCallback = 1;

  function toBase64(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  }

  function invoke(cmd, args, options) {
    if (!channel) return Promise.reject('The command channel is not available');
    var msg = { cmd: String(cmd), key: KEY, headers: (options && options.headers) || {} };
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (ArrayBuffer.isView(args)) {
      msg.bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    } else {
      msg.args = args === undefined ? {} : args;
    }
    return channel.postMessage(JSON.stringify(msg)).then(function (framed) {
      var value = JSON.parse(framed.slice(1));
      if (framed.charAt(0) === '1') return value;
      throw value;
    });
  }

  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }

  function deliver(id, msg) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(msg);
  }

  Object.defineProperty(window, '__MORVEX__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: function (id) { callbacks.delete(id); },
      __deliver: deliver,
      platform: Object.freeze({ os: 'linux', separator: '/' }),
      serviceUrl: __SERVICE_URL__,
      defaultExchangeDir: __EXCHANGE_DIR__
    }),
    writable: false,
    configurable: false
  });

  // alert is shown natively and not waited for; confirm asks yes or no and the page awaits it.
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message), kind: 'info' }).catch(function () {});
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|message', { message: String(message), kind: 'warning', buttons: 'YesNo' })
      .then(function (answer) { return answer === true; }, function () { return false; });
  };

  function linkOf(event) {
    var el = event.target;
    while (el && el.tagName !== 'A') el = el.parentElement;
    return el && el.href ? el : null;
  }
  var opened = /^(https?:|mailto:|tel:)/;

  // Links with target _blank go to the system's handler.
  function installShellHandler() {
    document.body.addEventListener('click', function (event) {
      var a = linkOf(event);
      if (!a || a.target !== '_blank') return;
      if (!/^(https?:\/\/|mailto:|tel:)/.test(a.href)) return;
      event.preventDefault();
      invoke('plugin:shell|open', { path: a.href }).catch(function () {});
    });
  }
  if (document.body) installShellHandler();
  else document.addEventListener('DOMContentLoaded', installShellHandler);

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var a = linkOf(event);
    if (!a) return;
    if (!(a.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    if (!opened.test(new URL(a.href).protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: a.href }).catch(function () {});
  });
})();
)JS";

std::string js_string(const std::string& s) { return json::write(json::Value(s)); }

void replace(std::string& text, const std::string& token, const std::string& value) {
    auto at = text.find(token);
    if (at != std::string::npos) text.replace(at, token.size(), value);
}

}  // namespace

std::string bridge_script(const std::string& invoke_key, const std::string& service_url,
                          const std::string& default_exchange_dir) {
    std::string script = kBridge;
    replace(script, "__KEY__", js_string(invoke_key));
    replace(script, "__SERVICE_URL__", js_string(service_url));
    replace(script, "__EXCHANGE_DIR__", js_string(default_exchange_dir));
    return script;
}

}  // namespace morvex::framework
