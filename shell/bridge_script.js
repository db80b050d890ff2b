// Runs first in every page of the application's own origin: it hands the page the run's key,
// `invoke` (the one wire call to the host's commands, for the page and for the services' page
// scripts) and the hook the host wakes channels by, in an object the page cannot replace or
// change. shell/README.md describes the wire.
// It also keeps Blob, form and stream bodies away from the host's commands: WebKit cannot hand
// such a body to the host without crashing it, so a command request with one is answered 400
// in the page and never sent.
(function () {
  "use strict";
  var ownOrigin = "__VORNIK_OWN_ORIGIN__";
  // Any other document (an http page, data:, about:blank, a look-alike host) gets nothing.
  if (window.location.origin !== ownOrigin) return;

  var key = "__VORNIK_BRIDGE_KEY__";
  var commandPrefix = "/.ipc/";
  var keyHeader = "X-Vornik-Key";
  var jsonType = "application/json";
  var bytesType = "application/octet-stream";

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
  var rejected = PagePromise.reject.bind(PagePromise);
  var urlProtocol = getter(PageURL, "protocol");
  var urlHost = getter(PageURL, "host");
  var urlPath = getter(PageURL, "pathname");
  var requestUrl = getter(PageRequest, "url");
  // Relative addresses resolve against the document's base, which a <base> element moves.
  var baseOf = getter(Node, "baseURI");
  var requestBody = getter(PageRequest, "body");
  var startsWith = String.prototype.startsWith;
  var toLowerCase = String.prototype.toLowerCase;
  var pageFetch = window.fetch;
  var then = PagePromise.prototype.then;
  var stringify = JSON.stringify;
  var encodeName = encodeURIComponent;
  var PageString = String;
  var PageUint8Array = Uint8Array;
  var PageArray = Array;
  var arrayFrom = Array.from;
  var isArray = Array.isArray;
  var isView = ArrayBuffer.isView;
  var fromEntries = Object.fromEntries;
  var ownKeys = Object.keys;
  var createRecord = Object.create;
  var getPrototype = Object.getPrototypeOf;
  var objectPrototype = Object.prototype;
  var responseOk = getter(PageResponse, "ok");
  var responseHeaders = getter(PageResponse, "headers");
  var responseText = PageResponse.prototype.text;
  var responseJson = PageResponse.prototype.json;
  var responseBytes = PageResponse.prototype.arrayBuffer;
  var headerOf = Headers.prototype.get;
  var blobBytes = Blob.prototype.arrayBuffer;
  var xhrOpen = XMLHttpRequest.prototype.open;
  var xhrSend = XMLHttpRequest.prototype.send;
  var commandXhrs = new WeakSet();
  var markXhr = WeakSet.prototype.add;
  var unmarkXhr = WeakSet.prototype.delete;
  var isMarkedXhr = WeakSet.prototype.has;
  // Brand checks that a page cannot fake with Symbol.hasInstance.
  var blobBrand = getter(Blob, "size");
  var bufferBrand = getter(ArrayBuffer, "byteLength");
  var mapBrand = getter(Map, "size");
  var brands = [blobBrand, getter(ReadableStream, "locked"), FormData.prototype.has];
  var refusal = "command request bodies must be text or bytes, not a Blob, a form or a stream";

  function isBranded(value, brand) {
    if (value === null || typeof value !== "object") return false;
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
      var url = new PageURL(address, call(baseOf, window.document));
      // URL's origin is "null" for a scheme the standard does not know: compare its parts.
      var origin = call(urlProtocol, url) + "//" + call(urlHost, url);
      return origin === ownOrigin && call(startsWith, call(urlPath, url), commandPrefix);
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

  function isChannel(value) {
    return typeof value === "object" && value !== null && typeof value.toIpcArgument === "function";
  }

  // The JSON form of an argument: byte buffers and typed arrays become arrays of numbers, maps
  // become records, channels their "__CHANNEL__:<id>" text.
  function jsonForm(name, value) {
    // Texts, numbers, arrays and plain records stand as they are, without a brand check each.
    if (value === null || typeof value !== "object" || isArray(value)) return value;
    if (isChannel(value)) return value.toIpcArgument();
    if (getPrototype(value) === objectPrototype) return value;
    if (isBranded(value, bufferBrand)) return call(arrayFrom, PageArray, new PageUint8Array(value));
    if (isView(value)) {
      return call(
        arrayFrom,
        PageArray,
        new PageUint8Array(value.buffer, value.byteOffset, value.byteLength),
      );
    }
    if (isBranded(value, mapBrand)) return fromEntries(value);
    return value;
  }

  // Raw bytes for a byte buffer, a typed array or an array; JSON text for anything else.
  function encode(args) {
    if (isBranded(args, bufferBrand)) return { body: args, type: bytesType };
    if (isView(args)) {
      return {
        body: new PageUint8Array(args.buffer, args.byteOffset, args.byteLength),
        type: bytesType,
      };
    }
    if (isArray(args)) return { body: new PageUint8Array(args), type: bytesType };
    var json = stringify(args === undefined || args === null ? {} : args, jsonForm);
    return { body: json, type: jsonType };
  }

  function answer(response) {
    if (!call(responseOk, response)) {
      return call(then, call(responseText, response), function (text) {
        throw text;
      });
    }
    var type = call(headerOf, call(responseHeaders, response), "content-type") || "";
    if (call(startsWith, type, jsonType)) return call(responseJson, response);
    if (call(startsWith, type, bytesType)) return call(responseBytes, response);
    return call(responseText, response);
  }

  function send(name, encoded, options) {
    var headers = createRecord(null);
    var extra = options && options.headers;
    if (extra) {
      var names = ownKeys(extra);
      for (var i = 0; i < names.length; i++) {
        var lower = call(toLowerCase, names[i]);
        if (lower !== "content-type" && lower !== "x-vornik-key") {
          headers[names[i]] = PageString(extra[names[i]]);
        }
      }
    }
    headers["Content-Type"] = encoded.type;
    headers[keyHeader] = key;
    var address = ownOrigin + commandPrefix + encodeName(PageString(name));
    // Without a prototype, so that nothing the page puts on Object.prototype (a mode, a signal)
    // joins the request.
    var request = createRecord(null);
    request.method = "POST";
    request.headers = headers;
    request.body = encoded.body;
    return call(then, call(pageFetch, window, address, request), answer);
  }

  // Calls a host command by its full name ("plugin:sql|select") with one argument value and
  // options ({ headers }). Resolves with the answer: JSON parsed, bytes as an ArrayBuffer, else
  // text; rejects with the host's error text as a plain string.
  function invoke(name, args, options) {
    try {
      // A Blob body crashes the web engine's request reader: its bytes travel instead.
      if (isBranded(args, blobBrand)) {
        return call(then, call(blobBytes, args), function (bytes) {
          return send(name, { body: bytes, type: bytesType }, options);
        });
      }
      return send(name, encode(args), options);
    } catch (error) {
      return rejected(error);
    }
  }

  var wake = null;
  var bridge = Object.freeze({
    key: key,
    invoke: invoke,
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
