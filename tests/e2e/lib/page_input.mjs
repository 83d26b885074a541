// The user's pointer and keys on a page, each checked through the inspector: nothing typed is
// taken on trust, since a loaded machine can lose or delay a synthesised key.
import { js } from "./inspector.mjs";
import { waitFor } from "./wait.mjs";
import * as x from "./x11.mjs";

// Clicks the centre of the first element matching `selector` whose text (or accessible name) is
// `text` (any when null) in the page of window `windowId`, scrolling it into view first.
export async function clickInPage(page, windowId, selector, text = null) {
  const label = text ?? selector;
  const origin = await x.windowState(windowId);
  const place = await page.waitFor(`"${label}" on the page`, js.placeOf(selector, text));
  // Out of view: the wheel scrolls the page under the pointer until it shows.
  if (place.below || place.above) {
    await x.movePointer(origin.x + place.x, origin.y + Math.floor(origin.height / 2));
    await waitFor(`"${label}" scrolled into view`, async () => {
      const now = await page.evaluate(js.placeOf(selector, text));
      if (now && !now.below && !now.above) return true;
      await x.xdotool("click", now?.above ? "4" : "5");
      return false;
    });
  }
  // Scrolling glides: click once the element has stopped moving.
  let centre = null;
  await waitFor(`"${label}" to stop moving`, async () => {
    const previous = centre;
    centre = await page.evaluate(js.placeOf(selector, text));
    return previous && centre && previous.x === centre.x && previous.y === centre.y && centre.hit;
  });
  await x.movePointer(origin.x + centre.x, origin.y + centre.y);
  await x.xdotool("click", "1");
}

// Types `text` into the field matching `selector`, which must have the keyboard focus, and waits
// until the field holds `expected` (by default what it held before, then `text`). A field that
// does not come to hold it is selected whole and typed again from the start, up to `attempts`
// times in all; then the test fails with what the field held.
export async function typeInto(page, selector, text, { expected, attempts = 3, timeoutMs = 5000 } = {}) {
  const state = js.stateOf(selector);
  const focused = async () => (await page.evaluate(state))?.focused;
  await waitFor(`${selector} to have the keyboard focus`, focused);
  const want = expected ?? (await page.evaluate(state)).value + text;
  const holds = async () => (await page.evaluate(state))?.value === want;
  const seen = [];
  let typing = text;
  for (let attempt = 1; attempt <= attempts; attempt++) {
    await x.type(typing);
    try {
      await waitFor(`${selector} to hold ${JSON.stringify(want)}`, holds, { timeoutMs });
      return;
    } catch {
      seen.push((await page.evaluate(state))?.value ?? null);
    }
    if (!(await focused())) break;
    await x.key("ctrl+a");
    typing = want;
  }
  throw new Error(`${selector} after typing: expected ${JSON.stringify(want)}, found ${seen.map((v) => JSON.stringify(v)).join(", then ")}`);
}
