// The language models both pages offer. The order matters: the prompt page starts with the first.
export const PROVIDERS = ["openai"] as const;

export interface Model {
  label: string;
  name: string;
  description: string;
  provider: string;
}

export const MODELS: readonly Model[] = [
  { label: "GPT-5.1", name: "gpt-5.1", description: "The best model for coding and agentic tasks", provider: "openai" },
  { label: "GPT-5", name: "gpt-5", description: "Previous intelligent reasoning model for coding and agentic tasks", provider: "openai" },
  { label: "GPT-5 mini", name: "gpt-5-mini", description: "A faster, cost-efficient version of GPT-5 for well-defined tasks", provider: "openai" },
  { label: "GPT-5 nano", name: "gpt-5-nano", description: "Fastest, most cost-efficient version of GPT-5", provider: "openai" },
  { label: "GPT-4.1", name: "gpt-4.1", description: "Smartest non-reasoning model", provider: "openai" },
];

export function findModel(name: string | null | undefined, provider?: string): Model | undefined {
  if (!name) return undefined;
  return MODELS.find((m) => m.name === name && (provider === undefined || m.provider === provider));
}
