/*
 * Holds the two scripts of the command channel and fills in their values. In the page, invoke()
 * numbers a call, keeps its promise handlers and sends "id:text" in a morvex:request event. The
 * channel script claims the event with preventDefault, posts the text and returns "id:framed" in a
 * morvex:reply event, which settles the promise with that id. An unclaimed request is rejected at
 * once, so the channel has to be listening before the first call. The two scripts share only the
 * event names and this id prefix, so both must change together.
 */
#include "framework/bridge_script.hpp"

namespace morvex::framework {

namespace {

// The page side of the command channel. The channel itself lives in a script world of its own in
// the top frame only (see kChannel), so no other frame can post to it; the bridge hands it each
// request as an event and gets the reply back the same way. Replies come back framed: "1" + JSON
// for a value, "0" + JSON string for a failure, which rejects the call with the bare text.
constexpr const char* kBridge = R"JS((function () {
  if (window.__MORVEX__) return;
  var KEY = __KEY__;
  var callbacks = new Map();
  var nextCallback = 1;
  var calls = new Map();
  var nextCall = 1;

  function toBase64(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  }

  // Lone surrogates cannot travel as text; they arrive as U+FFFD.
  function wellFormed(s) {
    s = String(s);
    return s.toWellFormed ? s.toWellFormed() : s;
  }

  window.addEventListener('morvex:reply', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var at = detail.indexOf(':');
    var id = Number(detail.slice(0, at));
    var call = calls.get(id);
    if (!call) return;
    calls.delete(id);
    var framed = detail.slice(at + 1);
    var value;
    try {
      // A long text without escapes (a file in base64) is taken as it stands: parsing megabytes
      // of it would only copy them, with the page held meanwhile.
      var plainText = framed.length > 0x10000 && framed.charAt(1) === '"' && framed.charAt(framed.length - 1) === '"' &&
        framed.indexOf('\\') < 0 && framed.indexOf('"', 2) === framed.length - 1;
      value = plainText ? framed.slice(2, -1) : JSON.parse(framed.slice(1));
    } catch (e) {
      return call.reject('The command channel gave no readable answer');
    }
    if (framed.charAt(0) === '1') call.resolve(value);
    else call.reject(value);
  });

  function message(cmd, args, options) {
    var headers = {};
    var given = (options && options.headers) || {};
    Object.keys(given).forEach(function (name) {
      var v = given[name];
      headers[wellFormed(name)] = typeof v === 'string' ? wellFormed(v) : v;
    });
    var msg = { cmd: wellFormed(cmd), key: KEY, headers: headers };
    var encoded = options && options.base64Body;
    if (args instanceof ArrayBuffer) args = new Uint8Array(args);
    if (typeof encoded === 'string') {
      // A body already written as base64 away from the page's thread (a large file built in a
      // worker) goes as it is: encoding it here would hold the page. The program checks it.
      msg.bytes = encoded;
    } else if (ArrayBuffer.isView(args)) {
      msg.bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    } else {
      // The arguments travel as a text of their own: whatever they hold, the native side reads
      // them with the same reader, depth and failure texts as the command harness.
      var text = JSON.stringify(args === undefined ? {} : args);
      msg.args = text === undefined ? 'null' : text;
    }
    return JSON.stringify(msg);
  }

  function invoke(cmd, args, options) {
    return new Promise(function (resolve, reject) {
      var text;
      try {
        text = message(cmd, args, options);
      } catch (e) {
        return reject(String((e && e.message) || e));
      }
      var id = nextCall++;
      calls.set(id, { resolve: resolve, reject: reject });
      var taken = !window.dispatchEvent(new CustomEvent('morvex:request', { detail: id + ':' + text, cancelable: true }));
      if (!taken) {
        calls.delete(id);
        reject('The command channel is not available');
      }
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

// The channel, in its own script world of the top frame: page scripts and other frames cannot
// reach it, only the top frame's bridge, through the request event. It posts each request to the
// program's command address on the pages' own scheme, where the program reads it as bytes.
constexpr const char* kChannel = R"JS((function () {
  if (window.top !== window || typeof fetch !== 'function') return;
  var address = __ADDRESS__;
  function reply(id, framed) {
    window.dispatchEvent(new CustomEvent('morvex:reply', { detail: id + ':' + framed }));
  }
  window.addEventListener('morvex:request', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var at = detail.indexOf(':');
    if (at < 1) return;
    var id = detail.slice(0, at);
    event.preventDefault();
    // A dropped request comes back without a framed text and stays unanswered; a failure to
    // reach the program at all is WebKit's own.
    fetch(address, { method: 'POST', body: detail.slice(at + 1), cache: 'no-store', credentials: 'omit' })
      .then(function (response) { return response.text(); })
      .then(function (framed) {
        if (/^[01]/.test(framed)) reply(id, framed);
      }, function (error) {
        reply(id, '0' + JSON.stringify(String(error)));
      });
  });
})();
)JS";

// A JSON string is also a JavaScript string literal, so the result brings its own quotes and
// escapes: a"b becomes "a\"b". The placeholders in the scripts therefore stand without quotes;
// adding some there would break the script.
std::string js_string(const std::string& s) { return json::write(json::Value(s)); }

// Fills the first occurrence only, which is enough while each placeholder stands once in its
// script. A token that is not found changes nothing and reports nothing, so a renamed placeholder
// would stay in the script as an undefined name. The search starts at the beginning each time and
// also covers values already filled in, so a value must not contain a token that is filled later.
void replace(std::string& text, const std::string& token, const std::string& value) {
    auto at = text.find(token);
    if (at != std::string::npos) text.replace(at, token.size(), value);
}

}  // namespace

// The address is a bare path, which fetch resolves against the page's own address, so requests
// stay on the scheme the page was loaded from. The script needs no invoke key, because the key is
// already inside the text the bridge hands over. It installs nothing in a subframe or where fetch
// is missing; calls made there are rejected as unavailable.
std::string channel_script() {
    std::string script = kChannel;
    replace(script, "__ADDRESS__", js_string(kCommandPath));
    return script;
}

// The values are fixed for the life of a page: a second run of the script returns at once because
// window.__MORVEX__ exists, and that property can be neither written nor redefined. New values
// need a newly loaded page. An empty argument still becomes a valid empty literal. Of the two link
// handlers in the script, the one on the body runs first as the click bubbles up, and its
// preventDefault makes the one on the window leave the event alone, so a link is not opened twice.
std::string bridge_script(const std::string& invoke_key, const std::string& service_url,
                          const std::string& default_exchange_dir) {
    // Works on a copy of the constant text. In it, byte arguments travel as base64 and other
    // arguments as JSON text, with undefined sent as {}. The base64 step takes 0x8000 bytes at a
    // time because apply passes each byte as an argument and engines limit how many a call may
    // have; 100000 bytes take four pieces.
    std::string script = kBridge;
    replace(script, "__KEY__", js_string(invoke_key));
    replace(script, "__SERVICE_URL__", js_string(service_url));
    replace(script, "__EXCHANGE_DIR__", js_string(default_exchange_dir));
    return script;
}

}  // namespace morvex::framework
