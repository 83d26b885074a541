// First use: asks for the provider's service key.
import * as Collapsible from "@radix-ui/react-collapsible";
import { useState, type ReactNode } from "react";
import { Button } from "../../shared/ui/Button";
import { cn } from "../../shared/ui/cn";
import { PROVIDER_LINKS } from "../links";
import { ApiKeyReadError } from "../ui/ApiKeyReadError";
import { BusyLabel } from "../ui/BusyLabel";
import { ExternalLink } from "../ui/ExternalLink";
import { Input, Label } from "../ui/fields";
import { CheckCircleIcon, ChevronDownIcon, CreditCardIcon, ExternalLinkIcon, KeyIcon, ShieldIcon } from "../ui/icons";

interface OnboardingScreenProps {
  apiKey: string;
  onApiKeyChange: (key: string) => void;
  onSave: () => void;
  isSaving: boolean;
  // Reading the stored key failed.
  hasError: boolean;
}

function GuideLink({ href, icon, children }: { href: string; icon: ReactNode; children: ReactNode }) {
  return (
    <ExternalLink
      href={href}
      className="inline-flex h-8 items-center gap-2 rounded-md border border-border bg-background px-3 text-xs font-medium hover:bg-accent hover:text-accent-foreground"
    >
      {icon}
      {children}
      <ExternalLinkIcon className="size-3" />
    </ExternalLink>
  );
}

function Step({ n, title, help, children }: { n: number; title: string; help: ReactNode; children: ReactNode }) {
  return (
    <li className="flex gap-3">
      <span className="flex size-6 shrink-0 items-center justify-center rounded-full bg-primary text-xs font-semibold text-primary-foreground">{n}</span>
      <div className="flex flex-col gap-1.5">
        <div className="text-sm font-medium">{title}</div>
        <div className="text-sm text-muted-foreground">{help}</div>
        <div>{children}</div>
      </div>
    </li>
  );
}

export function OnboardingScreen({ apiKey, onApiKeyChange, onSave, isSaving, hasError }: OnboardingScreenProps) {
  const [guideOpen, setGuideOpen] = useState(false);
  return (
    <div className="flex min-h-screen items-center justify-center p-6">
      <div className="w-full max-w-2xl rounded-lg border border-border bg-card p-8 text-card-foreground shadow-lg">
        <div className="mb-6 flex flex-col items-center gap-3 text-center">
          <div className="flex size-14 items-center justify-center rounded-full bg-primary/10">
            <KeyIcon className="size-7" />
          </div>
          <h1 className="text-2xl font-bold">Welcome to Marrowquill</h1>
          <p className="text-muted-foreground">Let's get you set up with your OpenAI API Key</p>
        </div>

        {hasError ? <ApiKeyReadError className="mb-4" /> : null}

        <div className="flex flex-col gap-2">
          <Label htmlFor="openai-api-key">OpenAI API Key</Label>
          <Input
            id="openai-api-key"
            type="password"
            autoFocus
            placeholder="sk-proj-..."
            value={apiKey}
            onChange={(e) => onApiKeyChange(e.target.value)}
          />
          <p className="flex items-center gap-1.5 text-xs text-muted-foreground">
            <ShieldIcon className="size-3.5" />
            Your API key is stored in your system's keyring and is only sent to OpenAI with your requests.
          </p>
        </div>

        <Collapsible.Root open={guideOpen} onOpenChange={setGuideOpen} className="mt-6">
          <Collapsible.Trigger asChild>
            <Button variant="outline" className="w-full justify-between">
              <span className="flex items-center gap-2">
                <KeyIcon />
                How to Get Your OpenAI API Key
              </span>
              <ChevronDownIcon className={cn("size-4 transition-transform", guideOpen && "rotate-180")} />
            </Button>
          </Collapsible.Trigger>
          <Collapsible.Content className="mt-4 rounded-md border border-border p-4">
            <p className="mb-4 text-sm font-medium">Follow these steps to create your OpenAI API key:</p>
            <ol className="flex flex-col gap-4">
              <Step n={1} title="Sign up or log in to OpenAI" help="Visit the OpenAI platform and create an account or sign in with your existing credentials.">
                <GuideLink href={PROVIDER_LINKS.signUp} icon={null}>
                  Open OpenAI Platform
                </GuideLink>
              </Step>
              <Step
                n={2}
                title="Add a payment method"
                help="Navigate to Billing and add a credit/debit card. Purchase at least $5 in credits to activate your API."
              >
                <GuideLink href={PROVIDER_LINKS.billing} icon={<CreditCardIcon className="size-3.5" />}>
                  Go to Billing
                </GuideLink>
              </Step>
              <Step
                n={3}
                title="Create your API key"
                help={<>Go to the API Keys section, click "Create new secret key", give it a name, and copy it immediately.</>}
              >
                <GuideLink href={PROVIDER_LINKS.apiKeys} icon={<KeyIcon className="size-3.5" />}>
                  Manage API Keys
                </GuideLink>
              </Step>
              <Step n={4} title="Paste your key above" help={<>Copy your API key and paste it in the field above. Click "Continue" to proceed.</>}>
                <p className="flex items-center gap-1.5 text-xs font-medium text-amber-600 dark:text-amber-400">
                  <ShieldIcon className="size-3.5" />
                  Important: Your key will only be shown once. Save it securely!
                </p>
              </Step>
            </ol>
            <hr className="my-4 border-border" />
            <p className="text-sm text-muted-foreground">
              💡 <strong>Tip:</strong> Keep track of your usage in the OpenAI dashboard to manage costs effectively.
            </p>
          </Collapsible.Content>
        </Collapsible.Root>

        <Button size="lg" className="mt-6 w-full" onClick={onSave} disabled={isSaving || apiKey.trim() === ""}>
          <BusyLabel busy={isSaving} busyText="Saving...">
            <CheckCircleIcon />
            Continue
          </BusyLabel>
        </Button>
        <p className="mt-3 text-center text-xs text-muted-foreground">By continuing, you agree to securely store your API key on this device.</p>
      </div>
    </div>
  );
}
