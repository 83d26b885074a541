import { useEffect } from "react";
import { MODELS, type Model } from "./models";
import { ProviderLogo } from "./ProviderLogo";
import { watchSuperKey } from "./superKey";
import { CommandItem } from "./ui/Command";
import { commandKeyLabel, KeyHint } from "./ui/Kbd";
import { SelectedMark, Selector, useSelectorPopover } from "./ui/Selector";

interface ModelSelectorProps {
  value?: string | null;
  // The chosen model, or null when the selected one was chosen again.
  onChange: (model: Model | null) => void;
  // Runs once the popover has closed after a choice, so that the caller can move the focus.
  onAfterChange?: () => void;
}

// Ctrl (or Command, or Super) + Shift + 7, by character or by the physical key whatever the
// layout gives. `superHeld`: a Super key is down, which WebKitGTK does not show in `metaKey`.
export function isModelSelectorShortcut(event: KeyboardEvent, superHeld = false): boolean {
  return (event.ctrlKey || event.metaKey || superHeld) && event.shiftKey && (event.key === "7" || event.code === "Digit7");
}

export function ModelSelector({ value, onChange, onAfterChange }: ModelSelectorProps) {
  const { setOpen, closeAfterChoice, popover } = useSelectorPopover(onAfterChange);
  const selected = value ? MODELS.find((m) => m.name === value) : undefined;

  useEffect(() => {
    const superKey = watchSuperKey(window);
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isModelSelectorShortcut(event, superKey.held())) return;
      event.preventDefault();
      setOpen(true);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      superKey.stop();
    };
  }, []);

  const choose = (model: Model) => {
    onChange(model.name === selected?.name ? null : model);
    closeAfterChoice();
  };

  return (
    <Selector
      {...popover}
      tooltip={<KeyHint keys={[commandKeyLabel(), "⇧", "7"]} text="to open" />}
      label={
        <span className="flex min-w-0 items-center gap-2 truncate">
          <ProviderLogo provider={selected?.provider} />
          {value ? (selected?.label ?? "") : "Select model..."}
        </span>
      }
      searchPlaceholder="Search model..."
      emptyText="No model found."
    >
      {MODELS.map((model) => (
        <CommandItem key={`${model.provider}/${model.name}`} value={model.name} onSelect={() => choose(model)}>
          <ProviderLogo provider={model.provider} />
          <span className="flex-1 truncate">{model.label}</span>
          <SelectedMark on={model.name === selected?.name} />
        </CommandItem>
      ))}
    </Selector>
  );
}
