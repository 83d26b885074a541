// The prompt editor's form values, their validation, and the values for a stored prompt.
import { z } from "zod";
import { MODELS, PROVIDERS, type Model } from "../../shared/models";
import { PROMPT_DEFAULTS, type StoredPrompt } from "../../shared/promptSchema";

const INVALID = "Invalid input";

export const promptFormSchema = z.object({
  name: z.string({ error: INVALID }).trim().min(1, { error: "Name is required" }),
  prompt: z.string({ error: INVALID }).trim().min(1, { error: "Prompt cannot be empty" }),
  shortcut: z.string({ error: INVALID }).nullable(),
  provider: z.enum(PROVIDERS, { error: INVALID }),
  model: z.string({ error: INVALID }),
  showDiff: z.boolean({ error: INVALID }),
  useSelectedText: z.boolean({ error: INVALID }),
});

// What the form holds while it is edited: the model is null once the user deselected it.
export interface PromptFormValues {
  name: string;
  prompt: string;
  shortcut: string | null;
  provider: string;
  model: string | null;
  showDiff: boolean;
  useSelectedText: boolean;
}

export type PromptFormOutput = z.output<typeof promptFormSchema>;

export const FALLBACK_MODEL: Model = MODELS.find((m) => m.name === "gpt-5-nano") ?? MODELS[0];

const DEFAULT_FORM_MODEL: Model =
  MODELS.find((m) => m.name === PROMPT_DEFAULTS.model && m.provider === PROMPT_DEFAULTS.provider) ?? FALLBACK_MODEL;

export function findFormModel(provider: string | null | undefined, name: string | null | undefined): Model | undefined {
  return MODELS.find((m) => m.provider === provider && m.name === name);
}

export function toFormValues(prompt?: Partial<StoredPrompt> | null): PromptFormValues {
  const pick = <T>(value: T | null | undefined, fallback: T): T => (value === undefined || value === null ? fallback : value);
  const provider = pick(prompt?.provider, DEFAULT_FORM_MODEL.provider);
  const name = pick(prompt?.model, DEFAULT_FORM_MODEL.name);
  // A stored model that is no longer offered shows (and saves) as the default one.
  const model = findFormModel(provider, name) ?? DEFAULT_FORM_MODEL;
  return {
    name: pick(prompt?.name, PROMPT_DEFAULTS.name),
    prompt: pick(prompt?.prompt, PROMPT_DEFAULTS.prompt),
    shortcut: typeof prompt?.shortcut === "string" ? prompt.shortcut : "",
    provider: model.provider,
    model: model.name,
    showDiff: pick(prompt?.showDiff, PROMPT_DEFAULTS.showDiff),
    useSelectedText: pick(prompt?.useSelectedText, PROMPT_DEFAULTS.useSelectedText),
  };
}
