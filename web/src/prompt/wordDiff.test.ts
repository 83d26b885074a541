import { describe, expect, it } from "vitest";
import { tokenize, wordDiff } from "./wordDiff";

describe("tokenize", () => {
  it.each([
    ["foo bar", ["foo", " ", "bar"]],
    ["a\r\nb", ["a", "\r\n", "b"]],
    ["a\nb", ["a", "\n", "b"]],
    ["a\rb", ["a", "\r", "b"]],
    ["a\r\r\n", ["a", "\r", "\r\n"]],
    ["5×3÷2", ["5×3÷2"]],
    ["naïve café", ["naïve", " ", "café"]],
    ["hi,\t\u00a0there!!", ["hi", ",", "\t\u00a0", "there", "!", "!"]],
    ["x\u02C7y", ["x", "\u02C7", "y"]],
    ["a😀b", ["a", "😀", "b"]],
    ["\n\n", ["\n", "\n"]],
  ])("cuts %j", (text, tokens) => {
    expect(tokenize(text)).toEqual(tokens);
  });
});

describe("wordDiff", () => {
  it.each([
    [
      "foo bar",
      "foo baz",
      [
        ["unchanged", "foo "],
        ["removed", "bar"],
        ["added", "baz"],
      ],
    ],
    [
      "a\r\nb",
      "a\nb",
      [
        ["unchanged", "a"],
        ["removed", "\r\n"],
        ["added", "\n"],
        ["unchanged", "b"],
      ],
    ],
    ["Same text", "Same text", [["unchanged", "Same text"]]],
    ["", "new words", [["added", "new words"]]],
    ["old words", "", [["removed", "old words"]]],
    [
      "The cat sat",
      "The Cat sat down",
      [
        ["unchanged", "The "],
        ["removed", "cat"],
        ["added", "Cat"],
        ["unchanged", " sat"],
        ["added", " down"],
      ],
    ],
  ])("diffs %j against %j", (oldText, newText, parts) => {
    expect(wordDiff(oldText, newText).map((p) => [p.kind, p.text])).toEqual(parts);
  });

  const joined = (parts: { kind: string; text: string }[], without: string) =>
    parts
      .filter((p) => p.kind !== without)
      .map((p) => p.text)
      .join("");

  it.each([
    ["a rewrite past the bound", "keep this start one two three four end kept", "keep this start uno dos tres cuatro end kept", 40],
    ["a text against nothing", "", "all new words here", 1],
    ["nothing in common", "alpha beta", "gamma delta", 1],
  ])("past its work bound shows %s as the common ends around one replaced middle", (_name, oldText, newText, work) => {
    const parts = wordDiff(oldText, newText, work);
    expect(joined(parts, "added")).toBe(oldText);
    expect(joined(parts, "removed")).toBe(newText);
    expect(parts.filter((p) => p.kind !== "unchanged").length).toBeLessThanOrEqual(2);
    if (oldText.startsWith("keep")) {
      expect(parts.map((p) => [p.kind, p.text])).toEqual([
        ["unchanged", "keep this start "],
        ["removed", "one two three four"],
        ["added", "uno dos tres cuatro"],
        ["unchanged", " end kept"],
      ]);
    }
  });

  it("keeps both texts whole in a diff of a long answer against a short input", () => {
    const input = "Fix this sentence please";
    const answer = Array.from({ length: 200_000 }, (_, i) => `word${i % 97}`).join(" ");
    const parts = wordDiff(input, `Fix this ${answer} please`);
    expect(joined(parts, "added")).toBe(input);
    expect(joined(parts, "removed")).toBe(`Fix this ${answer} please`);
    // A long text on a loaded machine: a bound only against a hang.
  }, 120_000);
});

