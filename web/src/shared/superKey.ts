// The Super (Windows) key. WebKitGTK names it by `code` "OSLeft" or "OSRight" (other engines
// "MetaLeft"/"MetaRight") and sets no `metaKey` while it is held, so whether it is down is
// known only from its own presses and releases.
const SUPER_CODES: ReadonlySet<string> = new Set(["OSLeft", "OSRight", "MetaLeft", "MetaRight"]);

export function isSuperCode(code: string): boolean {
  return SUPER_CODES.has(code);
}

export interface SuperKeyWatch {
  held(): boolean;
  stop(): void;
}

// Follows the Super keys on `target` from the capture phase. A release the window does not see
// (the focus went elsewhere while the key was down) is assumed when the window loses the focus.
export function watchSuperKey(target: Window): SuperKeyWatch {
  const down = new Set<string>();
  const onKeyDown = (event: KeyboardEvent) => {
    if (isSuperCode(event.code)) down.add(event.code);
  };
  const onKeyUp = (event: KeyboardEvent) => {
    down.delete(event.code);
  };
  const onBlur = () => down.clear();
  target.addEventListener("keydown", onKeyDown, true);
  target.addEventListener("keyup", onKeyUp, true);
  target.addEventListener("blur", onBlur);
  return {
    held: () => down.size > 0,
    stop: () => {
      target.removeEventListener("keydown", onKeyDown, true);
      target.removeEventListener("keyup", onKeyUp, true);
      target.removeEventListener("blur", onBlur);
    },
  };
}
