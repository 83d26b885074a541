import { Diff } from "diff";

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

class TokenDiff extends Diff<string, string, string> {
  override tokenize(value: string): string[] {
    return tokenize(value);
  }
}

const tokenDiff = new TokenDiff();

// The shortest edit script between the two token lists, as consecutive parts of one kind;
// where old tokens are replaced, the removed part comes first.
export function wordDiff(oldText: string, newText: string): DiffPart[] {
  const parts: DiffPart[] = [];
  for (const change of tokenDiff.diff(oldText, newText)) {
    const kind: DiffPartKind = change.added ? "added" : change.removed ? "removed" : "unchanged";
    if (change.value === "") continue;
    const last = parts[parts.length - 1];
    if (last && last.kind === kind) last.text += change.value;
    else parts.push({ kind, text: change.value });
  }
  return parts;
}
