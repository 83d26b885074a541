// Addresses the configuration page links to: the provider's account pages and our support
// contact.

export const PROVIDER_LINKS = {
  signUp: "https://platform.openai.com/signup",
  billing: "https://platform.openai.com/settings/organization/billing/overview",
  apiKeys: "https://platform.openai.com/api-keys",
} as const;

export const SUPPORT_CONTACT = {
  name: "Tenbrooke",
  email: "support@tenbrooke.com",
  text: "Have an idea for a feature, found a bug or have a question? Write to us by e-mail; we read every message.",
} as const;
