// Runs first in every page of the application's own origin: it hands the page the run's key
// and the hook the host wakes channels by, in an object the page cannot replace or change.
// It also keeps Blob, form and stream bodies away from the host's commands: WebKit cannot hand
// such a body to the host without crashing it, so a command request with one is answered 400
// in the page and never sent.
(function () {
  "use strict";
  var ownOrigin = "__VORNIK_OWN_ORIGIN__";
  // Any other document (an http page, data:, about:blank, a look-alike host) gets nothing.
  if (window.location.origin !== ownOrigin) return;

  var key = "__VORNIK_BRIDGE_KEY__";
  var wake = null;
  var bridge = Object.freeze({
    key: key,
    get wake() {
      return wake;
    },
    set wake(handler) {
      wake = typeof handler === "function" ? handler : null;
    },
  });
  Object.defineProperty(window, "__VORNIK_IPC__", {
    value: bridge,
    configurable: false,
    enumerable: false,
    writable: false,
  });

  // The page's later changes to built-ins must not fool the checks: take what they use now.
  var apply = Reflect.apply;
  var slice = Array.prototype.slice;
  var call = function (method, self) {
    return apply(method, self, apply(slice, arguments, [2]));
  };
  var getter = function (type, name) {
    return Object.getOwnPropertyDescriptor(type.prototype, name).get;
  };
  var PageURL = window.URL;
  var PageResponse = window.Response;
  var PageRequest = window.Request;
  var PagePromise = window.Promise;
  var resolved = PagePromise.resolve.bind(PagePromise);
  var urlProtocol = getter(PageURL, "protocol");
  var urlHost = getter(PageURL, "host");
  var urlPath = getter(PageURL, "pathname");
  var requestUrl = getter(PageRequest, "url");
  var requestBody = getter(PageRequest, "body");
  var startsWith = String.prototype.startsWith;
  var pageFetch = window.fetch;
  var xhrOpen = XMLHttpRequest.prototype.open;
  var xhrSend = XMLHttpRequest.prototype.send;
  var commandXhrs = new WeakSet();
  var markXhr = WeakSet.prototype.add;
  var unmarkXhr = WeakSet.prototype.delete;
  var isMarkedXhr = WeakSet.prototype.has;
  // Brand checks that a page cannot fake with Symbol.hasInstance.
  var brands = [
    getter(Blob, "size"),
    getter(ReadableStream, "locked"),
    FormData.prototype.has,
  ];
  var refusal = "command request bodies must be text or bytes, not a Blob, a form or a stream";

  function isBranded(value, brand) {
    try {
      call(brand, value, "");
      return true;
    } catch (ignored) {
      return false;
    }
  }

  function isUnsafeBody(body) {
    if (body === null || body === undefined || typeof body !== "object") return false;
    for (var i = 0; i < brands.length; i++) {
      if (isBranded(body, brands[i])) return true;
    }
    return false;
  }

  function isCommand(address) {
    try {
      var url = new PageURL(address, window.location.href);
      // URL's origin is "null" for a scheme the standard does not know: compare its parts.
      var origin = call(urlProtocol, url) + "//" + call(urlHost, url);
      return origin === ownOrigin && call(startsWith, call(urlPath, url), "/.ipc/");
    } catch (ignored) {
      return false;
    }
  }

  function isRequest(value) {
    try {
      call(requestUrl, value);
      return true;
    } catch (ignored) {
      return false;
    }
  }

  window.fetch = function fetch(input, init) {
    var request = isRequest(input);
    // The address is taken once, so the one checked is the one fetched.
    var address = request ? call(requestUrl, input) : String(input);
    var options = init === undefined || init === null ? init : Object.assign({}, init);
    if (isCommand(address)) {
      var body =
        options && options.body !== undefined
          ? options.body
          : request
            ? call(requestBody, input)
            : null;
      if (isUnsafeBody(body)) {
        return resolved(
          new PageResponse(refusal, {
            status: 400,
            headers: { "Content-Type": "text/plain; charset=utf-8" },
          }),
        );
      }
    }
    return call(pageFetch, window, request ? input : address, options);
  };

  XMLHttpRequest.prototype.open = function open(method, address) {
    var args = call(slice, arguments);
    args[1] = String(address);
    call(isCommand(args[1]) ? markXhr : unmarkXhr, commandXhrs, this);
    return apply(xhrOpen, this, args);
  };
  XMLHttpRequest.prototype.send = function send(body) {
    if (call(isMarkedXhr, commandXhrs, this) && isUnsafeBody(body)) throw new TypeError(refusal);
    return apply(xhrSend, this, call(slice, arguments));
  };
})();
