// Runs first in the top document of every page of the application's own origin, in a script
// world of its own that the page's scripts cannot reach: it is the one sender of the host's
// command messages. The page's bridge (bridge_script.js) posts each command request to its own
// window with a port for the answer; this relay takes requests of that window only, keeps their
// name, option headers and body within the host's bounds, hands them to the host and passes the
// answer back on the port. A message reaches the host whole, on its main thread, before the host
// can look at it: this is where an oversized one costs the page's process alone. Bodies travel
// as text, never as an engine request body, so no body form can reach the web engine's request
// reader. shell/README.md describes the wire.
(function () {
  "use strict";
  var settings = "__VORNIK_RELAY_SETTINGS__";
  if (window.location.origin !== settings.ownOrigin) return;

  // The host's answers come as text; a byte answer as one character per byte.
  var chunkChars = 1 << 20;
  var inFlight = 0;

  function refusal(text) {
    return { status: settings.failureStatus, type: settings.errorType, body: text };
  }

  function answerOn(port, answer) {
    try {
      port.postMessage(answer);
    } catch (ignored) {
      // The page has closed the port.
    }
  }

  // Bytes as strings of one character per byte, at most `chunkChars` each.
  function byteChunks(bytes) {
    var chunks = [];
    for (var start = 0; start < bytes.length; start += chunkChars) {
      var part = [];
      var end = Math.min(bytes.length, start + chunkChars);
      for (var at = start; at < end; at += 0x8000) {
        part.push(String.fromCharCode.apply(null, bytes.subarray(at, Math.min(end, at + 0x8000))));
      }
      chunks.push(part.join(""));
    }
    return chunks;
  }

  function textBytes(text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes.buffer;
  }

  function bytesOf(body) {
    if (body instanceof ArrayBuffer) return new Uint8Array(body);
    if (ArrayBuffer.isView(body))
      return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
    return null;
  }

  // The length of a text in UTF-8, counted no further than past `limit`. A text of more UTF-16
  // units than `limit` is over it unread: each unit is at least one byte.
  function utf8Length(text, limit) {
    if (text.length > limit) return limit + 1;
    var bytes = 0;
    for (var i = 0; i < text.length && bytes <= limit; i++) {
      var unit = text.charCodeAt(i);
      if (unit < 0x80) {
        bytes += 1;
      } else if (unit < 0x800) {
        bytes += 2;
      } else if ((unit & 0xfc00) === 0xd800 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        bytes += 4;
        i++;
      } else {
        // A lone surrogate travels as U+FFFD, three bytes too.
        bytes += 3;
      }
    }
    return bytes;
  }

  // The page's option headers as a list of [name, value] texts (the host counts a list without
  // reading it), or the refusal when there are more or larger ones than the host takes.
  function hostHeaders(headers) {
    if (headers === null || typeof headers !== "object") return { pairs: [] };
    var names = Object.keys(headers);
    if (names.length > settings.headerCountLimit) return { refused: settings.texts.tooManyHeaders };
    var pairs = [];
    var left = settings.headerBytesLimit;
    for (var i = 0; i < names.length && left >= 0; i++) {
      var value = String(headers[names[i]]);
      left -= utf8Length(names[i], left);
      if (left >= 0) left -= utf8Length(value, left);
      pairs.push([names[i], value]);
    }
    return left < 0 ? { refused: settings.texts.headersTooLarge } : { pairs: pairs };
  }

  // The message for the host, or the refusal the page gets instead.
  function hostMessage(request, origin) {
    var name = String(request.name);
    if (utf8Length(name, settings.nameLimit) > settings.nameLimit) {
      return { refused: refusal(settings.texts.nameTooLong) };
    }
    var headers = hostHeaders(request.headers);
    if (headers.refused) return { refused: refusal(headers.refused) };
    var raw = request.type === settings.bytesType;
    var bytes = raw ? bytesOf(request.body) : null;
    var text = raw ? null : request.body === undefined ? "" : request.body;
    if ((raw && !bytes) || (!raw && typeof text !== "string")) {
      return { refused: refusal(settings.texts.notTextOrBytes) };
    }
    // A text's UTF-8 form is at least as long as the text.
    var size = raw ? bytes.length : text.length;
    if (size > (raw ? settings.rawLimit : settings.jsonLimit)) {
      return { refused: refusal(raw ? settings.texts.rawTooLarge : settings.texts.jsonTooLarge) };
    }
    if (inFlight + size > settings.inFlightLimit) {
      return { refused: refusal(settings.texts.inFlightTooLarge) };
    }
    // A key longer than the run's is wrong: the host gets an empty one, and refuses it so.
    var key = String(request.key);
    return {
      size: size,
      message: {
        key: key.length > settings.keyLimit ? "" : key,
        name: name,
        headers: headers.pairs,
        type: raw ? settings.bytesType : settings.jsonType,
        origin: origin,
        body: raw ? byteChunks(bytes) : text,
      },
    };
  }

  function hostAnswer(answer) {
    if (answer !== null && typeof answer === "object" && answer.type === settings.bytesType) {
      return { status: answer.status, type: answer.type, body: textBytes(answer.body) };
    }
    return answer;
  }

  window.addEventListener(
    "message",
    function (event) {
      var data = event.data;
      if (data === null || typeof data !== "object" || !(settings.marker in data)) return;
      // Command requests are the relay's alone: no other listener of the page sees them.
      event.stopImmediatePropagation();
      var port = event.ports[0];
      if (!port) return;
      // Only the top document itself may send: not a frame, not another origin.
      if (event.source !== window || event.origin !== settings.ownOrigin) {
        answerOn(port, refusal(settings.texts.notOwnPage));
        return;
      }
      var channel = window.webkit && window.webkit.messageHandlers[settings.handler];
      var prepared = hostMessage(data[settings.marker] || {}, event.origin);
      if (prepared.refused || !channel) {
        answerOn(port, prepared.refused || refusal(settings.texts.noHost));
        return;
      }
      inFlight += prepared.size;
      channel.postMessage(prepared.message).then(
        function (answer) {
          inFlight -= prepared.size;
          answerOn(port, hostAnswer(answer));
        },
        function (error) {
          inFlight -= prepared.size;
          answerOn(port, refusal(settings.texts.noAnswer + String(error && error.message)));
        },
      );
    },
    true,
  );
})();
