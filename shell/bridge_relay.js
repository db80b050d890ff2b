// Runs first in the top document of every page of the application's own origin, in a script
// world of its own that the page's scripts cannot reach: it is the one sender of the host's
// command messages. The page's bridge (bridge_script.js) posts each command request to its own
// window with a port for the answer; this relay takes requests of that window only, keeps them
// within the body limits, hands them to the host and passes the answer back on the port.
// Bodies travel as text, never as an engine request body, so no body form can reach the web
// engine's request reader. shell/README.md describes the wire.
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

  function textHeaders(headers) {
    var out = {};
    if (headers === null || typeof headers !== "object") return out;
    var names = Object.keys(headers);
    for (var i = 0; i < names.length; i++) out[names[i]] = String(headers[names[i]]);
    return out;
  }

  // The message for the host, or the refusal the page gets instead.
  function hostMessage(request, origin) {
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
    return {
      size: size,
      message: {
        name: String(request.name),
        key: String(request.key),
        origin: origin,
        headers: textHeaders(request.headers),
        type: raw ? settings.bytesType : String(request.type),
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
