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
});
