import { diffArrays } from "diff";

type DiffPartKind = "unchanged" | "added" | "removed";

export interface DiffPart {
  kind: DiffPartKind;
  text: string;
}

const WORD = "A-Za-z0-9_\\u00C0-\\u02C6\\u02C8-\\u02D7\\u02DE-\\u02FF\\u1E00-\\u1EFF";

// A line break (CRLF or LF), a run of word characters, a run of other white space, or any
// single code point; a lone CR is a token of its own.
const TOKEN = new RegExp(`\\r\\n|\\n|[${WORD}]+|[^\\S\\r\\n]+|[\\s\\S]`, "gu");

export function tokenize(text: string): string[] {
  return text.match(TOKEN) ?? [];
}

// The shortest edit script costs about (old + new tokens) x (edits) steps: an answer of
// megabytes, or one that rewrote a long text throughout, would hold the page for minutes. Past
// this many steps the texts' common start and end show unchanged and the middle as replaced.
export const DIFF_WORK = 20_000_000;

function push(parts: DiffPart[], kind: DiffPartKind, text: string) {
  if (text === "") return;
  const last = parts[parts.length - 1];
  if (last && last.kind === kind) last.text += text;
  else parts.push({ kind, text });
}

function replacedMiddle(oldTokens: string[], newTokens: string[]): DiffPart[] {
  let start = 0;
  while (start < oldTokens.length && start < newTokens.length && oldTokens[start] === newTokens[start]) start++;
  let end = 0;
  while (
    end < oldTokens.length - start &&
    end < newTokens.length - start &&
    oldTokens[oldTokens.length - 1 - end] === newTokens[newTokens.length - 1 - end]
  ) {
    end++;
  }
  const parts: DiffPart[] = [];
  push(parts, "unchanged", newTokens.slice(0, start).join(""));
  push(parts, "removed", oldTokens.slice(start, oldTokens.length - end).join(""));
  push(parts, "added", newTokens.slice(start, newTokens.length - end).join(""));
  push(parts, "unchanged", newTokens.slice(newTokens.length - end).join(""));
  return parts;
}

// The shortest edit script between the two token lists, as consecutive parts of one kind;
// where old tokens are replaced, the removed part comes first. `work` bounds it (see DIFF_WORK).
export function wordDiff(oldText: string, newText: string, work = DIFF_WORK): DiffPart[] {
  const oldTokens = tokenize(oldText);
  const newTokens = tokenize(newText);
  const maxEditLength = Math.max(1, Math.floor(work / (oldTokens.length + newTokens.length + 1)));
  const changes = diffArrays(oldTokens, newTokens, { maxEditLength });
  if (!changes) return replacedMiddle(oldTokens, newTokens);
  const parts: DiffPart[] = [];
  for (const change of changes) {
    push(parts, change.added ? "added" : change.removed ? "removed" : "unchanged", change.value.join(""));
  }
  return parts;
}
