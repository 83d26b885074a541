import { useState } from "react";
import type { StoredPrompt } from "../shared/prompts";
import { Button } from "../shared/ui/Button";
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList } from "../shared/ui/Command";
import { cn } from "../shared/ui/cn";
import { CheckIcon, ChevronsUpDownIcon } from "../shared/ui/icons";
import { commandKeyLabel, KeyHint } from "../shared/ui/Kbd";
import { Popover, PopoverContent, PopoverTrigger } from "../shared/ui/Popover";
import { Tooltip } from "../shared/ui/Tooltip";

export const NO_PROMPT_VALUE = "__none__";

export interface PromptSelectorProps {
  value: string | null;
  prompts: readonly StoredPrompt[];
  onChange: (promptId: string | null) => void;
  onAfterChange?: () => void;
}

function Check({ on }: { on: boolean }) {
  return <CheckIcon className={cn("ml-auto size-4", on ? "opacity-100" : "opacity-0")} />;
}

export function PromptSelector({ value, prompts, onChange, onAfterChange }: PromptSelectorProps) {
  const [open, setOpen] = useState(false);
  const chosen = value ? prompts.find((p) => p.id === value) : undefined;
  const command = commandKeyLabel();

  const choose = (promptId: string | null) => {
    onChange(promptId !== null && promptId === value ? null : promptId);
    setOpen(false);
    if (onAfterChange) setTimeout(onAfterChange, 0);
  };

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <Tooltip
        content={
          <>
            <KeyHint keys={["⇧", "⇥"]} text="to cycle" />
            <KeyHint keys={[command, "1-9"]} text="to select" />
            <KeyHint keys={[command, "0"]} text="to clear" />
          </>
        }
      >
        <PopoverTrigger asChild>
          <Button variant="outline" role="combobox" aria-expanded={open} className="w-[200px] justify-between">
            <span className="truncate">{chosen?.name ?? "No prompt"}</span>
            <ChevronsUpDownIcon className="size-4 shrink-0 opacity-50" />
          </Button>
        </PopoverTrigger>
      </Tooltip>
      <PopoverContent className="w-[200px]">
        <Command>
          <CommandInput placeholder="Search prompt..." />
          <CommandList>
            <CommandEmpty>No prompt found.</CommandEmpty>
            <CommandGroup>
              <CommandItem value={NO_PROMPT_VALUE} onSelect={() => choose(null)}>
                <span className="flex-1 truncate">No prompt</span>
                <Check on={value === null} />
              </CommandItem>
              {prompts.map((prompt) => (
                <CommandItem key={prompt.id} value={prompt.id} onSelect={() => choose(prompt.id)}>
                  <span className="flex-1 truncate">{prompt.name}</span>
                  <Check on={prompt.id === value} />
                </CommandItem>
              ))}
            </CommandGroup>
          </CommandList>
        </Command>
      </PopoverContent>
    </Popover>
  );
}
