// The console's word on a stored value of the wrong type, which the page reads as a default and
// leaves stored until the user changes it. Each line is written once per page.
const PREVIEW_LENGTH = 60;
const named = new Set<string>();

// A short sight of a stored value: a hand-edited value may be huge.
export function previewValue(value: unknown): string {
  let text: string;
  try {
    text = JSON.stringify(value) ?? String(value);
  } catch {
    text = String(value);
  }
  return text.length > PREVIEW_LENGTH ? `${text.slice(0, PREVIEW_LENGTH)}…` : text;
}

// `what` names the value ("the theme", "the shortcut of prompt \"p1\"").
export function nameDroppedValue(what: string, value: unknown, expected: string, readAs: unknown): void {
  const line = `${what} is stored as ${previewValue(value)}, which is not ${expected}: it reads as ${previewValue(readAs)} and stays stored until changed`;
  if (named.has(line)) return;
  named.add(line);
  console.warn(line);
}
