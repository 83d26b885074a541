// The form that creates a prompt or edits one.
import { zodResolver } from "@hookform/resolvers/zod";
import * as Collapsible from "@radix-ui/react-collapsible";
import { useEffect, useState, type ReactNode } from "react";
import { Controller, useForm, type Resolver } from "react-hook-form";
import { toast } from "sonner";
import { ModelSelector } from "../../shared/ModelSelector";
import { usePrompts } from "../../shared/promptHooks";
import type { StoredPrompt } from "../../shared/promptSchema";
import { ShortcutNotRegisteredError } from "../../shared/promptStore";
import { Button } from "../../shared/ui/Button";
import { cn } from "../../shared/ui/cn";
import { Switch } from "../../shared/ui/Switch";
import { formatShortcutForDisplay } from "../shortcut/accelerator";
import { useShortcutHolders } from "../shortcut/holders";
import { ShortcutRecorder } from "../shortcut/ShortcutRecorder";
import { Input, Label, Textarea } from "../ui/fields";
import { ChevronDownIcon } from "../ui/icons";
import { FALLBACK_MODEL, findFormModel, promptFormSchema, toFormValues, type PromptFormOutput, type PromptFormValues } from "./promptForm";
import { useAccessibilityPermission } from "./useAccessibilityPermission";

interface PromptEditorProps {
  prompt?: StoredPrompt | null;
  // Called once a valid form was submitted; the page closes the dialog with it.
  onCreate?: () => void;
}

interface FieldProps {
  label: string;
  htmlFor?: string;
  help: string;
  error?: string;
  children: ReactNode;
  // Shown between the help text and the error.
  after?: ReactNode;
}

function Field({ label, htmlFor, help, error, children, after }: FieldProps) {
  return (
    <div className="flex flex-col gap-2">
      <Label htmlFor={htmlFor}>{label}</Label>
      {children}
      <p className="text-sm text-muted-foreground">{help}</p>
      {after}
      {error ? <p className="text-sm text-destructive">{error}</p> : null}
    </div>
  );
}

function SwitchRow({ id, label, help, children }: { id: string; label: string; help: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4 rounded-md border border-border p-3">
      <div className="flex flex-col gap-1">
        <Label htmlFor={id}>{label}</Label>
        <p className="text-sm text-muted-foreground">{help}</p>
      </div>
      {children}
    </div>
  );
}

// A hand-edited shortcut, and the native side's text that quotes it, can be of any length.
const SHOWN_TEXT_LIMIT = 120;

function clip(text: string): string {
  return text.length > SHOWN_TEXT_LIMIT ? `${text.slice(0, SHOWN_TEXT_LIMIT)}…` : text;
}

// A refused shortcut still left the prompt saved: say so, and name the combination. Any other
// failure saved nothing: the generic text, with the reason under it.
function failureText(error: unknown, generic: string, saved: string): { message: string; description?: string } {
  if (!(error instanceof ShortcutNotRegisteredError)) {
    return { message: generic, description: error instanceof Error ? error.message : String(error) };
  }
  const shortcut = clip(formatShortcutForDisplay(error.prompt.shortcut));
  return { message: `${saved}, but its shortcut ${shortcut} could not be registered: ${clip(String(error.reason))}` };
}

const resolver = zodResolver(promptFormSchema) as unknown as Resolver<PromptFormValues, unknown, PromptFormOutput>;

export function PromptEditor({ prompt, onCreate }: PromptEditorProps) {
  const { createPrompt, updatePrompt } = usePrompts();
  const shortcutHolderOf = useShortcutHolders({ promptId: prompt?.id ?? null });
  const { hasAccessibilityPermission } = useAccessibilityPermission();
  const [showPreview, setShowPreview] = useState(true);
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const form = useForm<PromptFormValues, unknown, PromptFormOutput>({ resolver, defaultValues: toFormValues(prompt) });
  const { register, control, handleSubmit, reset, watch, setValue, formState } = form;
  const errors = formState.errors;

  const promptId = prompt?.id;
  useEffect(() => {
    reset(toFormValues(prompt));
    // Only a different prompt resets the form, not a new copy of the same one.
  }, [promptId, reset]);

  const promptText = watch("prompt");

  const submit = (values: PromptFormOutput) => {
    let { model, provider } = values;
    if (!findFormModel(provider, model)) {
      toast.warning(`Model "${model}" is not available for ${provider}. Using ${FALLBACK_MODEL.label} instead.`);
      model = FALLBACK_MODEL.name;
      provider = FALLBACK_MODEL.provider as typeof provider;
    }
    const data = { ...values, model, provider };
    if (prompt) {
      toast.promise(updatePrompt.mutateAsync({ id: prompt.id, updates: data }), {
        loading: "Updating prompt...",
        success: "Successfully updated the prompt.",
        error: (error: unknown) => failureText(error, "Error updating the prompt.", "Updated the prompt"),
      });
    } else {
      toast.promise(createPrompt.mutateAsync(data), {
        loading: "Creating prompt...",
        success: "Successfully created the prompt.",
        error: (error: unknown) => failureText(error, "Error creating the prompt.", "Created the prompt"),
      });
    }
    onCreate?.();
  };

  return (
    <form onSubmit={handleSubmit(submit)} className="flex flex-col gap-6" noValidate>
      <Field label="Name" htmlFor="prompt-name" help="This is only visible to you and helps identify the prompt." error={errors.name?.message}>
        <Input id="prompt-name" placeholder="e.g., Translate to English" aria-invalid={Boolean(errors.name)} {...register("name")} />
      </Field>

      <Field
        label="Prompt"
        htmlFor="prompt-text"
        help="Your selected text or clipboard content will be appended after this prompt."
        error={errors.prompt?.message}
        after={
          <>
            <button
              type="button"
              onClick={() => setShowPreview((v) => !v)}
              className="flex w-fit cursor-pointer items-center gap-1 text-xs text-muted-foreground hover:text-foreground"
            >
              <ChevronDownIcon className={cn("size-3 transition-transform", !showPreview && "-rotate-90")} />
              {showPreview ? "Hide preview" : "Show preview"}
            </button>
            {showPreview ? (
              <div className="rounded-md border border-dashed border-border p-3">
                <div className="mb-1 text-xs font-medium text-muted-foreground">Final prompt preview</div>
                <pre className="selectable font-mono text-xs whitespace-pre-wrap">
                  {(promptText || "…") + "\n{clipboard}"}
                </pre>
              </div>
            ) : null}
          </>
        }
      >
        <Textarea id="prompt-text" rows={4} placeholder="e.g., Translate this text to English..." aria-invalid={Boolean(errors.prompt)} {...register("prompt")} />
      </Field>

      <Field label="Model" help="Choose which AI model to use." error={errors.model?.message}>
        <Controller
          control={control}
          name="model"
          render={({ field }) => (
            <ModelSelector
              value={field.value}
              onChange={(model) => {
                if (model) {
                  field.onChange(model.name);
                  setValue("provider", model.provider, { shouldValidate: formState.isSubmitted });
                } else {
                  field.onChange(null);
                }
              }}
            />
          )}
        />
      </Field>

      <Field label="Global Shortcut" htmlFor="prompt-shortcut" help="Execute this prompt from anywhere on your computer." error={errors.shortcut?.message}>
        <Controller
          control={control}
          name="shortcut"
          render={({ field }) => <ShortcutRecorder id="prompt-shortcut" value={field.value} onChange={field.onChange} holderOf={shortcutHolderOf} />}
        />
      </Field>

      <Collapsible.Root open={advancedOpen} onOpenChange={setAdvancedOpen}>
        <Collapsible.Trigger asChild>
          <Button variant="ghost" className="w-full justify-between">
            Advanced Options
            <ChevronDownIcon className={cn("size-4 transition-transform", advancedOpen && "rotate-180")} />
          </Button>
        </Collapsible.Trigger>
        <Collapsible.Content className="mt-2 flex flex-col gap-3">
          <SwitchRow id="prompt-show-diff" label="Show Diff View" help="Display changes in a comparison view by default.">
            <Controller
              control={control}
              name="showDiff"
              render={({ field }) => <Switch id="prompt-show-diff" checked={field.value} onCheckedChange={field.onChange} />}
            />
          </SwitchRow>
          <SwitchRow
            id="prompt-use-selected-text"
            label="Use Selected Text"
            help="Automatically capture selected text when triggered via global shortcut (presses the window's copy key: Ctrl+C, or Ctrl+Shift+C in terminals; in xterm it reads the selection)."
          >
            <Controller
              control={control}
              name="useSelectedText"
              render={({ field }) => (
                <Switch
                  id="prompt-use-selected-text"
                  checked={field.value}
                  onCheckedChange={field.onChange}
                  disabled={hasAccessibilityPermission === undefined}
                />
              )}
            />
          </SwitchRow>
        </Collapsible.Content>
      </Collapsible.Root>

      <Button type="submit" className="w-full">
        {prompt ? "Update Prompt" : "Create Prompt"}
      </Button>
    </form>
  );
}
