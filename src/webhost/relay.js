// The WebKitGTK host's relay between a page and the host. It runs in a script world of its own, in
// the top frame, at the start of each document of the one origin the window serves (of every origin
// when it serves all of them): the host's message channel exists in that world only, so neither the
// page's own scripts nor any frame can reach it, and this closure (the window's secret, the
// document's key) is out of their reach too.
// The file is one function expression; the host appends the call with the origin, the key of this
// document and the window's secret as JSON strings.
//
// The page's bridge (bridge.js) sends each request as the detail of a "kelm-request" event on the
// document. The relay adds the secret and posts "<key>\n<origin of this document>\n<request>" to the
// host, which serves only the keys of its current documents (neither the key nor an origin holds a
// line feed). JSON here is this world's own, which no script of the page can replace.
(function (origin, documentKey, secret) {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.kelm;
  if (!channel || window !== window.top || (origin !== "" && window.location.origin !== origin)) {
    return;
  }
  document.addEventListener("kelm-request", function (event) {
    if (typeof event.detail !== "string") {
      return;
    }
    var request;
    try {
      request = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    if (!request || typeof request !== "object") {
      return;
    }
    request.secret = secret;
    channel.postMessage(documentKey + "\n" + window.location.origin + "\n" + JSON.stringify(request));
  });
})
