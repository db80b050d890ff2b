// Runs in every page before its own scripts: alert and confirm go to the host's dialog
// service instead of the web view's own dialogs. alert answers at once and never shows
// anything itself; confirm gives a promise of true when the host answers "Ok". A refused
// command rejects confirm's promise with the host's text and is ignored for alert.
(function () {
  "use strict";
  function message(args) {
    var bridge = window.__VORNIK_IPC__;
    if (!bridge) return Promise.reject("The host bridge is not available.");
    return fetch("vornik://localhost/.ipc/" + encodeURIComponent("plugin:dialog|message"), {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        "X-Vornik-Key": bridge.key,
      },
      body: JSON.stringify(args),
    }).then(function (response) {
      if (!response.ok) {
        return response.text().then(function (text) {
          throw text;
        });
      }
      return response.json();
    });
  }
  function text(value) {
    return value === undefined ? "" : String(value);
  }
  Object.defineProperty(window, "alert", {
    configurable: true,
    writable: true,
    value: function alert(value) {
      message({ message: text(value) }).catch(function () {});
    },
  });
  Object.defineProperty(window, "confirm", {
    configurable: true,
    writable: true,
    value: function confirm(value) {
      return message({ message: text(value), buttons: "OkCancel" }).then(function (answer) {
        return answer === "Ok";
      });
    },
  });
})();
