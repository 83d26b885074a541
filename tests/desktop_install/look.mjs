// The windows as the user sees them, with and without a compositing manager, in the light and
// the dark theme: the prompt window's edge (an RGBA window whose page draws corners, hairline and
// shadow, or a shaped one), a word diff whose removed words are struck through, and the settings
// page's theme buttons and switches. Screenshots of each case are kept for a person to look at.
// Usage (inside scripts/desktop-session.sh): node look.mjs <build folder> (run.sh runs it)
import fs from "node:fs";
import path from "node:path";
import { Runner, assert } from "../e2e/lib/harness.mjs";
import { MockResponses } from "../e2e/lib/mock_responses.mjs";
import { SERVICE_KEY, startProgram, storedPrompt } from "../e2e/lib/program.mjs";
import { waitFor } from "../e2e/lib/wait.mjs";
import * as x from "../e2e/lib/x11.mjs";

const build = path.resolve(process.argv[2] ?? "build");
const shots = path.join(build, "look-screenshots");
fs.rmSync(shots, { recursive: true, force: true });
fs.mkdirSync(shots, { recursive: true });

const TEXT = "We dont know if its ready.";
const DIFFED = storedPrompt({ id: "look-diff", name: "Look Fix", prompt: "fast Fix the text.", order: 0, useSelectedText: false });
DIFFED.showDiff = true;

const mock = new MockResponses();
mock.scenario("fast", { pieces: ["We don't know ", "if it's ready."], usage: { input_tokens: 9, output_tokens: 9, total_tokens: 18 } });
await mock.start();
await x.tool(path.join(build, "e2e", "mq_e2e_store_key"), ["openai", "marrow_quill"], { input: SERVICE_KEY });

// WCAG's contrast ratio of CSS colour `a`, laid over `b`, against `b`, computed in the page (which
// resolves oklch and blends colours with alpha).
const CONTRAST = `(a, b) => {
  const rgb = (...layers) => {
    const c = document.createElement("canvas"); c.width = c.height = 1;
    const g = c.getContext("2d");
    for (const colour of layers) { g.fillStyle = colour; g.fillRect(0, 0, 1, 1); }
    return [...g.getImageData(0, 0, 1, 1).data].slice(0, 3);
  };
  const lum = (channels) => {
    const [r, g, bl] = channels.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(rgb(b, a)), lum(rgb(b))].sort((p, q) => q - p);
  return (hi + 0.05) / (lo + 0.05);
}`;

// The screenshot of window `id` with `margin` pixels around it.
async function shootWindow(id, file, margin = 24) {
  const state = await x.windowState(id);
  const full = `${file}.full.png`;
  await x.screenshot(full);
  const crop = `${state.width + 2 * margin}x${state.height + 2 * margin}+${Math.max(0, state.x - margin)}+${Math.max(0, state.y - margin)}`;
  await x.tool("convert", [full, "-crop", crop, "+repage", file]);
  fs.rmSync(full);
}

async function depth(id) {
  return Number(/Depth:\s+(\d+)/.exec(await x.tool("xwininfo", ["-id", String(id)]))?.[1]);
}

const runner = new Runner(path.join(build, "look-output"));
for (const compositor of [false, true]) {
  for (const theme of ["light", "dark"]) {
    const label = `${compositor ? "with" : "without"} a compositor, ${theme}`;
    const slug = `${compositor ? "composited" : "shaped"}-${theme}`;
    await runner.group(label, [
      [`the prompt window's edge ${compositor ? "drawn by its page on an RGBA visual" : "from its shape"} and its diff${compositor ? "" : "; the settings page and the prompt editor"}`, async (t) => {
        // Every look is checked, and all that are wrong are told together.
        const problems = [];
        const check = (ok, message) => ok || problems.push(message);
        const checkEqual = (actual, expected, what) =>
          check(JSON.stringify(actual) === JSON.stringify(expected), `${what}: expected ${JSON.stringify(expected)}, found ${JSON.stringify(actual)}`);
        if (compositor) {
          t.procs.start("xcompmgr", "xcompmgr", []);
          // xcompmgr takes the compositing selection with a window of its own.
          await waitFor("xcompmgr to run", async () => (await x.allWindows()).some((w) => w.name === "xcompmgr"));
        }
        const mq = await startProgram(t, { binary: path.join(build, "marrowquill"), mock, stores: { prompts: [DIFFED], files: { "theme.json": JSON.stringify({ theme }) } } });
        checkEqual(await mq.promptPage.evaluate("document.documentElement.classList.contains('composited')"), compositor, "the prompt page's composited mark");
        checkEqual(await depth(mq.prompt), compositor ? 32 : 24, "the prompt window's visual depth");

        await mq.mainPage.evaluate(`window.__MQ_IPC__.invoke("plugin:clipboard-manager|write_text", { text: ${JSON.stringify(TEXT)} }).then(() =>
          window.__MQ_IPC__.invoke("open_prompt_window", { context: { prompt_id: "look-diff", use_selected_text: false } }))`);
        await waitFor("the prompt window to show", async () => (await x.windowState(mq.prompt))?.mapped);
        await mq.promptPage.waitFor("the diff", "document.querySelectorAll('[data-diff=removed]').length > 0 && (document.querySelector('header p')?.textContent ?? '').startsWith('Ready to copy')");
        const struck = await mq.promptPage.evaluate("[...document.querySelectorAll('[data-diff=removed]')].map((e) => getComputedStyle(e).textDecorationLine)");
        check(struck.every((line) => line.includes("line-through")), `removed words are drawn with ${JSON.stringify(struck)}`);
        const added = await mq.promptPage.evaluate("[...document.querySelectorAll('[data-diff=added]')].map((e) => getComputedStyle(e).textDecorationLine)");
        check(added.length > 0 && added.every((line) => !line.includes("line-through")), `added words are drawn with ${JSON.stringify(added)}`);
        if (compositor && theme === "light") {
          // The window's own pixels, alpha dropped (transparent reads black): the margin and the
          // card's rounded-off corner are transparent, the card a step further in is drawn.
          const own = path.join(t.dir, "prompt-window.png");
          await x.tool("import", ["-window", String(mq.prompt), own]);
          const grey = async (px, py) => Number(/\d+/.exec(await x.tool("convert", [own, "-colorspace", "gray", "-format", `%[fx:round(255*p{${px},${py}})]`, "info:"]))[0]);
          const pixels = { margin: await grey(2, 2), corner: await grey(11, 11), card: await grey(40, 40) };
          check(pixels.margin < 40 && pixels.corner < 40 && pixels.card > 200, `the window's pixels (0 transparent, 255 white): ${JSON.stringify(pixels)}`);
        }
        await shootWindow(mq.prompt, path.join(shots, `prompt-${slug}.png`));
        t.note(`screenshot: ${path.join(shots, `prompt-${slug}.png`)}`);

        if (compositor) {
          assert(problems.length === 0, problems.join("\n"));
          return;
        }
        // The settings page does not depend on the compositor: once per theme, the prompt window
        // closed (Escape) so that it hides nothing.
        await mq.promptPage.evaluate("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
        await waitFor("the prompt window to hide", async () => (await x.windowState(mq.prompt))?.mapped === false);
        await mq.mainPage.evaluate("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Settings').click()");
        await mq.mainPage.waitFor("the settings page", "!!document.querySelector('[role=switch]') && [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Dark')");
        const chosen = await mq.mainPage.evaluate(`(() => {
          const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === ${JSON.stringify(theme === "dark" ? "Dark" : "Light")});
          return { disabled: b.disabled, opacity: getComputedStyle(b).opacity };
        })()`);
        checkEqual(chosen, { disabled: true, opacity: "1" }, "the chosen theme's button");
        const off = await mq.mainPage.evaluate(`(() => {
          const contrast = ${CONTRAST};
          const track = document.querySelector('[role=switch][aria-checked=false]');
          if (!track) return null;
          let card = track.parentElement;
          while (card && getComputedStyle(card).backgroundColor === 'rgba(0, 0, 0, 0)') card = card.parentElement;
          const cardColour = getComputedStyle(card ?? document.body).backgroundColor;
          // The track is what it draws: its outline, else its fill.
          const style = getComputedStyle(track);
          const outlined = style.borderTopColor !== 'rgba(0, 0, 0, 0)' && parseFloat(style.borderTopWidth) > 0;
          return {
            track: contrast(outlined ? style.borderTopColor : style.backgroundColor, cardColour),
            knob: contrast(getComputedStyle(track.firstElementChild).backgroundColor, cardColour),
          };
        })()`);
        check(off && off.track >= 3 && off.knob >= 3, `an off switch's contrast against its card: ${JSON.stringify(off)}`);
        if (off) t.note(`off switch contrast: track ${off.track.toFixed(2)}, knob ${off.knob.toFixed(2)}`);
        // The desktop's own faces lead the stacks, and the emoji draw in colour, not as boxes.
        const faces = await mq.mainPage.evaluate(`(() => {
          const mono = document.createElement('kbd');
          mono.className = 'font-mono';
          document.body.append(mono);
          const stacks = { body: getComputedStyle(document.body).fontFamily, mono: getComputedStyle(mono).fontFamily };
          mono.remove();
          return stacks;
        })()`);
        check(faces.body.startsWith("system-ui") && faces.mono.startsWith("monospace"), `the font stacks: ${JSON.stringify(faces)}`);
        const colouredPixels = await mq.mainPage.evaluate(`Object.fromEntries(["⚠️", "💡"].map((glyph) => {
          const c = document.createElement('canvas'); c.width = c.height = 48;
          const g = c.getContext('2d'); g.font = '32px ' + getComputedStyle(document.body).fontFamily; g.fillText(glyph, 4, 38);
          const d = g.getImageData(0, 0, 48, 48).data;
          let coloured = 0;
          for (let i = 0; i < d.length; i += 4) if (d[i + 3] > 0 && Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 60) coloured++;
          return [glyph, coloured];
        }))`);
        check(Object.values(colouredPixels).every((n) => n > 20), `coloured pixels of the emoji: ${JSON.stringify(colouredPixels)}`);
        await shootWindow(mq.main, path.join(shots, `settings-${theme}.png`), 0);

        // The prompt editor in a window too small for it: its scrollbar keeps off the fields.
        await x.xdotool("windowsize", String(mq.main), "700", "400");
        await waitFor("the configuration window at 700 x 400", async () => (await x.windowState(mq.main))?.height === 400);
        await mq.mainPage.evaluate("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Prompts').click()");
        await mq.mainPage.waitFor("the Add Prompt button", "[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Add Prompt')");
        await mq.mainPage.evaluate("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Add Prompt').click()");
        const SCROLLER = "document.querySelector('[role=dialog] .overflow-y-auto')";
        await mq.mainPage.waitFor("the prompt editor to scroll", `(() => { const s = ${SCROLLER}; return !!s && s.scrollHeight > s.clientHeight; })()`);
        const overlap = await mq.mainPage.evaluate(`(() => {
          const scroller = ${SCROLLER};
          const box = scroller.getBoundingClientRect();
          // A scrollbar that takes no room of its own is an overlay, drawn over the last pixels
          // inside the edge: taken as 8 pixels wide.
          const room = scroller.offsetWidth - scroller.clientWidth - 2 * scroller.clientLeft;
          const barStart = box.left + scroller.clientLeft + scroller.clientWidth - (room > 0 ? 0 : 8);
          return [...scroller.querySelectorAll('input, textarea, button, [role=combobox]')]
            .map((e) => e.getBoundingClientRect())
            .filter((r) => r.width > 0 && r.right > barStart - 4)
            .map((r) => Math.round(r.right - barStart));
        })()`);
        checkEqual(overlap, [], "fields reaching under the editor's scrollbar (pixels past its start)");
        await shootWindow(mq.main, path.join(shots, `prompt-editor-${theme}.png`), 0);
        assert(problems.length === 0, problems.join("\n"));
      }],
    ]);
  }
}

await mock.stop();
process.exitCode = runner.summary() ? 0 : 1;
