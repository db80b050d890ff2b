// Runs first in every page of the application's own origin: it hands the page the run's key,
// `invoke` (the one wire call to the host's commands, for the page and for the services' page
// scripts) and the hook the host wakes channels by, in an object the page cannot replace or
// change. `invoke` posts each request to the page's own window, where the command relay
// (bridge_relay.js, in a script world of its own) takes it to the host. shell/README.md
// describes the wire.
(function () {
  "use strict";
  var ownOrigin = "__VORNIK_OWN_ORIGIN__";
  // Any other document (an http page, data:, about:blank, a look-alike host) gets nothing.
  if (window.location.origin !== ownOrigin) return;

  var key = "__VORNIK_BRIDGE_KEY__";
  var marker = "__VORNIK_COMMAND_MARKER__";
  var jsonType = "application/json";
  var bytesType = "application/octet-stream";

  // The page's later changes to built-ins must not change a request or its answer: take what
  // `invoke` uses now.
  var apply = Reflect.apply;
  var slice = Array.prototype.slice;
  var call = function (method, self) {
    return apply(method, self, apply(slice, arguments, [2]));
  };
  var getter = function (type, name) {
    return Object.getOwnPropertyDescriptor(type.prototype, name).get;
  };
  var PagePromise = window.Promise;
  var rejected = PagePromise.reject.bind(PagePromise);
  var then = PagePromise.prototype.then;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PageString = String;
  var PageUint8Array = Uint8Array;
  var PageArray = Array;
  var PageMessageChannel = MessageChannel;
  var listen = MessagePort.prototype.addEventListener;
  var startPort = MessagePort.prototype.start;
  var closePort = MessagePort.prototype.close;
  var eventData = getter(MessageEvent, "data");
  var postToWindow = window.postMessage;
  var arrayFrom = Array.from;
  var isArray = Array.isArray;
  var isView = ArrayBuffer.isView;
  var copyBytes = Uint8Array.prototype.slice;
  var fromEntries = Object.fromEntries;
  var ownKeys = Object.keys;
  var createRecord = Object.create;
  var getPrototype = Object.getPrototypeOf;
  var objectPrototype = Object.prototype;
  var toLowerCase = String.prototype.toLowerCase;
  var blobBytes = Blob.prototype.arrayBuffer;
  // Brand checks that a page cannot fake with Symbol.hasInstance.
  var blobBrand = getter(Blob, "size");
  var bufferBrand = getter(ArrayBuffer, "byteLength");
  var mapBrand = getter(Map, "size");

  function isBranded(value, brand) {
    if (value === null || typeof value !== "object") return false;
    try {
      call(brand, value, "");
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

  // Raw bytes for a byte buffer, a typed array or an array; JSON text for anything else. Posting
  // copies them; a view of a larger buffer is cut to what it covers first, so only that goes.
  function encode(args) {
    if (isBranded(args, bufferBrand)) return { body: args, type: bytesType };
    if (isView(args)) {
      var view = new PageUint8Array(args.buffer, args.byteOffset, args.byteLength);
      return { body: call(copyBytes, view), type: bytesType };
    }
    if (isArray(args)) return { body: new PageUint8Array(args), type: bytesType };
    var json = stringify(args === undefined || args === null ? {} : args, jsonForm);
    return { body: json, type: jsonType };
  }

  function settle(answer, resolve, reject) {
    if (answer === null || typeof answer !== "object") {
      reject("the command's answer was lost");
    } else if (answer.status !== 200) {
      reject(PageString(answer.body));
    } else if (answer.type === jsonType) {
      resolve(parse(answer.body));
    } else {
      resolve(answer.body);
    }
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
    // Without a prototype, so that nothing the page puts on Object.prototype joins it.
    var request = createRecord(null);
    request.name = PageString(name);
    request.key = key;
    request.headers = headers;
    request.type = encoded.type;
    request.body = encoded.body;
    var message = createRecord(null);
    message[marker] = request;
    return new PagePromise(function (resolve, reject) {
      var channel = new PageMessageChannel();
      var port = channel.port1;
      call(listen, port, "message", function (event) {
        call(closePort, port);
        try {
          settle(call(eventData, event), resolve, reject);
        } catch (error) {
          reject(error);
        }
      });
      call(startPort, port);
      call(postToWindow, window, message, ownOrigin, [channel.port2]);
    });
  }

  // Calls a host command by its full name ("plugin:sql|select") with one argument value and
  // options ({ headers }). Resolves with the answer: JSON parsed, bytes as an ArrayBuffer, else
  // text; rejects with the host's error text as a plain string.
  function invoke(name, args, options) {
    try {
      if (isBranded(args, blobBrand)) {
        return call(then, call(blobBytes, args), function (bytes) {
          return send(name, encode(bytes), options);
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
})();
