// A read-only field that records a global shortcut from the keys the user presses.
import { useCallback, useEffect, useRef, useState } from "react";
import { command } from "../../ipc/commands";
import { Button } from "../../shared/ui/Button";
import { cn } from "../../shared/ui/cn";
import { XIcon } from "../../shared/ui/icons";
import { formatShortcutForDisplay, isModifierKeyName, isShortcutKeyName, keyNameFromCode, toAcceleratorText } from "./accelerator";
import type { HolderOf } from "./holders";

interface ShortcutRecorderProps {
  value: string | null;
  onChange: (shortcut: string | null) => void;
  placeholder?: string;
  // For a label's htmlFor.
  id?: string;
  // Who else holds a combination; one that is held is refused and not passed to `onChange`.
  holderOf?: HolderOf;
}

// A combination is taken this long after the last key press that changed it, so that the user
// can still add modifiers.
const COMMIT_DELAY_MS = 300;

function isComplete(names: readonly string[]): boolean {
  return names.some(isModifierKeyName) && names.some((n) => !isModifierKeyName(n));
}

export function refusalText(accelerator: string, holder: string): string {
  return `${formatShortcutForDisplay(accelerator)} is already used by ${holder}. Press another combination.`;
}

// An input method can take a key before the page sees it (GTK's takes Ctrl+Shift+U to type a
// character by its code); the page then gets a key without a name.
const UNIDENTIFIED_KEY_TEXT = "The recorder could not tell which key that was: the system's input method may have taken it. Press another combination.";

function unusableKeyText(name: string): string {
  return `${name} cannot be part of a shortcut. Press another combination.`;
}

// The page's shortcuts fire through the native side's key grabs, which take the keys before the
// page sees them: while recording they are paused, so the keys pressed reach the recorder.
async function pauseShortcuts(paused: boolean) {
  try {
    await command(paused ? "pause_shortcuts_command" : "resume_shortcuts_command");
  } catch (error) {
    console.error(`Failed to ${paused ? "pause" : "resume"} the global shortcuts:`, error);
  }
}

export function ShortcutRecorder({ value, onChange, placeholder = "Click to set shortcut", id, holderOf }: ShortcutRecorderProps) {
  const [recording, setRecording] = useState(false);
  const [recorded, setRecorded] = useState<string[]>([]);
  // Why the last keys or combination were not taken.
  const [notice, setNotice] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  // Keys down now, in the order they went down; not rendering state.
  const held = useRef(new Set<string>());
  const recordedRef = useRef<string[]>([]);
  const recordingRef = useRef(false);
  const commitTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const holderOfRef = useRef(holderOf);
  holderOfRef.current = holderOf;

  const cancelTimer = () => {
    if (commitTimer.current !== null) clearTimeout(commitTimer.current);
    commitTimer.current = null;
  };

  const stop = useCallback(() => {
    cancelTimer();
    recordingRef.current = false;
    recordedRef.current = [];
    held.current.clear();
    setRecording(false);
    setRecorded([]);
  }, []);

  const commit = useCallback(() => {
    const text = toAcceleratorText(recordedRef.current);
    stop();
    const holder = holderOfRef.current?.(text) ?? null;
    if (holder !== null) setNotice(refusalText(text, holder));
    else onChangeRef.current(text);
  }, [stop]);

  const start = () => {
    cancelTimer();
    held.current.clear();
    recordedRef.current = [];
    recordingRef.current = true;
    setRecorded([]);
    setNotice(null);
    setRecording(true);
    inputRef.current?.focus();
  };

  useEffect(() => {
    if (!recording) return;
    void pauseShortcuts(true);
    return () => void pauseShortcuts(false);
  }, [recording]);

  useEffect(() => {
    if (!recording) return;
    // Listening on the window in the capture phase sees every key first, also inside text fields
    // and dialogs, so Tab, Escape and typed characters become part of the shortcut only.
    const onKeyDown = (event: KeyboardEvent) => {
      // Events without a code come from input methods; they are theirs to handle.
      if (event.code) {
        event.preventDefault();
        event.stopPropagation();
      }
      if (!event.code || event.code === "Unidentified") {
        setNotice(UNIDENTIFIED_KEY_TEXT);
        return;
      }
      const name = keyNameFromCode(event.code);
      // A key no shortcut can use is swallowed and leaves the combination as it was.
      if (!isShortcutKeyName(name)) {
        setNotice(unusableKeyText(name));
        return;
      }
      if (isModifierKeyName(name) && held.current.size === 0) {
        held.current.add(name);
        return;
      }
      setNotice(null);
      held.current.add(name);
      const names = [...held.current];
      const list = [...names.filter(isModifierKeyName).slice(0, 3), ...names.filter((n) => !isModifierKeyName(n)).slice(0, 1)];
      recordedRef.current = list;
      setRecorded(list);
      cancelTimer();
      if (isComplete(list)) commitTimer.current = setTimeout(commit, COMMIT_DELAY_MS);
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (!event.code) return;
      event.preventDefault();
      event.stopPropagation();
      held.current.delete(keyNameFromCode(event.code));
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
    };
  }, [recording, commit]);

  useEffect(() => cancelTimer, []);

  const onBlur = () => {
    if (!recordingRef.current) return;
    if (isComplete(recordedRef.current)) commit();
    else stop();
  };

  const clear = () => {
    stop();
    setNotice(null);
    onChangeRef.current(null);
  };

  let text = "";
  if (recording) text = recorded.length > 0 ? formatShortcutForDisplay(toAcceleratorText(recorded)) : "Press keys...";
  else if (value) text = formatShortcutForDisplay(value);

  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center gap-2">
        <input
          ref={inputRef}
          id={id}
          readOnly
          value={text}
          placeholder={placeholder}
          onClick={start}
          onFocus={start}
          onBlur={onBlur}
          className={cn(
            "h-9 w-full min-w-0 cursor-pointer rounded-md border border-input bg-transparent px-3 py-1 font-mono text-sm shadow-xs outline-none",
            "placeholder:text-muted-foreground",
            recording && "ring-2 ring-primary",
          )}
        />
        {!recording && value ? (
          <Button variant="outline" size="icon" onClick={clear} aria-label="Clear shortcut">
            <XIcon />
          </Button>
        ) : null}
      </div>
      {notice !== null ? (
        <p role="alert" className="text-sm text-destructive">
          {notice}
        </p>
      ) : null}
    </div>
  );
}
