// A searchable pick list behind a combobox button; the button's tooltip tells its keys.
import { useRef, useState, type ReactNode } from "react";
import { Button } from "./Button";
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandList } from "./Command";
import { cn } from "./cn";
import { CheckIcon, ChevronsUpDownIcon } from "./icons";
import { Popover, PopoverContent, PopoverTrigger } from "./Popover";
import { Tooltip } from "./Tooltip";

interface SelectorProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tooltip: ReactNode;
  // What the button shows for the current choice.
  label: ReactNode;
  searchPlaceholder: string;
  emptyText: string;
  // The list's items.
  children: ReactNode;
  // Where the focus goes once the popover has closed after a choice (else back to the button).
  onCloseAfterChoice?: (event: Event) => void;
}

export function Selector({ open, onOpenChange, tooltip, label, searchPlaceholder, emptyText, children, onCloseAfterChoice }: SelectorProps) {
  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <Tooltip content={tooltip}>
        <PopoverTrigger asChild>
          <Button variant="outline" role="combobox" aria-expanded={open} className="w-[200px] justify-between">
            {label}
            <ChevronsUpDownIcon className="size-4 shrink-0 opacity-50" />
          </Button>
        </PopoverTrigger>
      </Tooltip>
      <PopoverContent className="w-[200px]" onCloseAutoFocus={onCloseAfterChoice}>
        <Command>
          <CommandInput placeholder={searchPlaceholder} />
          <CommandList>
            <CommandEmpty>{emptyText}</CommandEmpty>
            <CommandGroup>{children}</CommandGroup>
          </CommandList>
        </Command>
      </PopoverContent>
    </Popover>
  );
}

// The mark at the end of an item; kept in place when hidden so the labels line up.
export function SelectedMark({ on }: { on: boolean }) {
  return <CheckIcon className={cn("ml-auto size-4", on ? "opacity-100" : "opacity-0")} />;
}

// The open state of a selector's popover. A choice closes it and moves the focus on with
// `onAfterChange`: the popover hands the focus back to its button as it closes, a turn after
// the choice, and the focus is moved from there, in its place. `popover` goes to the Selector.
export function useSelectorPopover(onAfterChange?: () => void) {
  const [open, setOpen] = useState(false);
  const chose = useRef(false);
  const closeAfterChoice = () => {
    chose.current = true;
    setOpen(false);
  };
  const onCloseAfterChoice = (event: Event) => {
    if (!chose.current) return;
    chose.current = false;
    if (!onAfterChange) return;
    event.preventDefault();
    onAfterChange();
  };
  return { setOpen, closeAfterChoice, popover: { open, onOpenChange: setOpen, onCloseAfterChoice } };
}
