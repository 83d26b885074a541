import type { StoredPrompt } from "../shared/promptSchema";
import { CommandItem } from "../shared/ui/Command";
import { commandKeyLabel, KeyHint } from "../shared/ui/Kbd";
import { SelectedMark, Selector, useSelectorPopover } from "../shared/ui/Selector";

const NO_PROMPT_VALUE = "__none__";

interface PromptSelectorProps {
  value: string | null;
  prompts: readonly StoredPrompt[];
  onChange: (promptId: string | null) => void;
  onAfterChange?: () => void;
}

export function PromptSelector({ value, prompts, onChange, onAfterChange }: PromptSelectorProps) {
  const { closeAfterChoice, popover } = useSelectorPopover(onAfterChange);
  const chosen = value ? prompts.find((p) => p.id === value) : undefined;
  const command = commandKeyLabel();

  const choose = (promptId: string | null) => {
    onChange(promptId !== null && promptId === value ? null : promptId);
    closeAfterChoice();
  };

  return (
    <Selector
      {...popover}
      tooltip={
        <>
          <KeyHint keys={["⇧", "⇥"]} text="to cycle" />
          <KeyHint keys={[command, "1-9"]} text="to select" />
          <KeyHint keys={[command, "0"]} text="to clear" />
        </>
      }
      label={<span className="truncate">{chosen?.name ?? "No prompt"}</span>}
      searchPlaceholder="Search prompt..."
      emptyText="No prompt found."
    >
      <CommandItem value={NO_PROMPT_VALUE} onSelect={() => choose(null)}>
        <span className="flex-1 truncate">No prompt</span>
        <SelectedMark on={value === null} />
      </CommandItem>
      {prompts.map((prompt) => (
        <CommandItem key={prompt.id} value={prompt.id} onSelect={() => choose(prompt.id)}>
          <span className="flex-1 truncate">{prompt.name}</span>
          <SelectedMark on={prompt.id === value} />
        </CommandItem>
      ))}
    </Selector>
  );
}
