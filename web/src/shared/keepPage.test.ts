import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useKeepPageWhile } from "./keepPage";

function unloadIsCancelled(): boolean {
  const event = new Event("beforeunload", { cancelable: true });
  window.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("useKeepPageWhile", () => {
  it("asks to stay only while the input is unsaved, and stops once it unmounts", () => {
    const { rerender, unmount } = renderHook(({ dirty }) => useKeepPageWhile(dirty), { initialProps: { dirty: false } });
    expect(unloadIsCancelled()).toBe(false);
    rerender({ dirty: true });
    expect(unloadIsCancelled()).toBe(true);
    rerender({ dirty: false });
    expect(unloadIsCancelled()).toBe(false);
    rerender({ dirty: true });
    unmount();
    expect(unloadIsCancelled()).toBe(false);
  });
});
