// Reads the program's pages from outside, through WebKit's remote inspector
// (WEBKIT_INSPECTOR_HTTP_SERVER): the harness evaluates expressions in a page to see its DOM.
// It changes nothing in the page; the user's actions go through X (keys and pointer).
import { scaled, waitFor, within } from "./wait.mjs";
import { WebSocketClient } from "./websocket.mjs";

// The inspectable pages of the server at `port`: [{title, url, socket}].
export async function listTargets(port) {
  const response = await fetch(`http://127.0.0.1:${port}/`, { signal: AbortSignal.timeout(scaled(5000)) }).catch((error) => {
    // fetch says only "fetch failed"; the reason (ECONNREFUSED, ...) is in its cause.
    throw new Error(`${error.message}${error.cause ? ` (${error.cause.code ?? error.cause.message})` : ""}`);
  });
  const html = await response.text();
  const targets = [];
  const row = /<div class="targetname">(.*?)<\/div><div class="targeturl">(.*?)<\/div>.*?'(\/socket\/[^']+)'/g;
  for (const m of html.matchAll(row)) targets.push({ title: m[1], url: m[2], socket: m[3] });
  return targets;
}

export class Page {
  constructor(port, socket, url) {
    this.port = port;
    this.socket = socket;
    this.url = url;
    this.nextId = 1;
    this.waiting = new Map();
    this.targetId = null;
  }

  // Connects to the page whose address ends with `pathEnd` ("/prompt.html").
  static async open(port, pathEnd) {
    const target = await waitFor(`an inspectable page ${pathEnd}`, async () =>
      (await listTargets(port)).find((t) => t.url.endsWith(pathEnd)),
    );
    const page = new Page(port, target.socket, target.url);
    await page.connect();
    return page;
  }

  async connect() {
    this.ws = await WebSocketClient.connect(`ws://127.0.0.1:${this.port}${this.socket}`);
    this.ws.onmessage = (message) => this.receive(JSON.parse(message.data));
    this.ws.onclose = () => {
      for (const { reject } of this.waiting.values()) reject(new Error(`the inspector closed the page ${this.url}`));
      this.waiting.clear();
    };
    await waitFor(`the inspector target of ${this.url}`, () => this.targetId !== null, { timeoutMs: 10_000 });
  }

  receive(message) {
    if (message.method === "Target.targetCreated") this.targetId = message.params.targetInfo.targetId;
    if (message.method === "Target.targetDestroyed" && message.params.targetId === this.targetId) this.targetId = null;
    if (message.method !== "Target.dispatchMessageFromTarget") return;
    const inner = JSON.parse(message.params.message);
    const pending = this.waiting.get(inner.id);
    if (!pending) return;
    this.waiting.delete(inner.id);
    if (inner.error) pending.reject(new Error(`inspector: ${inner.error.message}`));
    else pending.resolve(inner.result);
  }

  send(method, params) {
    const id = this.nextId++;
    const answer = new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
    this.ws.send(
      JSON.stringify({
        id,
        method: "Target.sendMessageToTarget",
        params: { targetId: this.targetId, message: JSON.stringify({ id, method, params }) },
      }),
    );
    return within(`the page ${this.url} to answer ${method}`, answer, 10_000);
  }

  // The value of a JavaScript expression in the page (JSON-serialisable values only).
  async evaluate(expression) {
    const result = await this.send("Runtime.evaluate", { expression, returnByValue: true });
    if (result.wasThrown) throw new Error(`the page threw: ${JSON.stringify(result.result)}`);
    return result.result.value;
  }

  // Waits until `expression` gives a truthy value in the page; answers that value.
  waitFor(what, expression, options) {
    return waitFor(what, () => this.evaluate(expression), options);
  }

  close() {
    try {
      this.ws.close();
    } catch {}
  }
}

// Expressions used on both pages.
export const js = {
  // The page's visible text.
  text: "document.body ? document.body.innerText : ''",
  // The state of the first element matching `selector` whose text (or accessible name) is `text`
  // (any when null): what the user can see of it, without waiting for a repaint. Null when absent.
  stateOf(selector, text = null) {
    return `(() => {
      const text = ${JSON.stringify(text)};
      const el = [...document.querySelectorAll(${JSON.stringify(selector)})]
        .find((e) => text === null || e.textContent.trim() === text || e.getAttribute("aria-label") === text);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return {
        text: el.textContent.trim(),
        value: "value" in el ? el.value : null,
        enabled: !el.disabled && el.getAttribute("aria-disabled") !== "true",
        checked: el.getAttribute("aria-checked"),
        visible: r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== "hidden",
        focused: document.activeElement === el,
      };
    })()`;
  },
  // Where the first element matching `selector` whose text (or accessible name) is `text` (any
  // text when `text` is null) is, in page pixels: its centre, whether it is above or below the
  // visible part, and whether a click at its centre reaches it (nothing covers it).
  placeOf(selector, text = null) {
    return `(() => {
      const text = ${JSON.stringify(text)};
      const el = [...document.querySelectorAll(${JSON.stringify(selector)})]
        .find((e) => text === null || e.textContent.trim() === text || e.getAttribute("aria-label") === text);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      const x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);
      return { x, y, above: r.top < 0, below: r.bottom > innerHeight, hit: el.contains(document.elementFromPoint(x, y)) };
    })()`;
  },
};
