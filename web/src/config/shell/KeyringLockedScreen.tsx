// Shown in place of onboarding when the keyring holding the service key is locked and was not
// unlocked when the system asked for its password.
import { Button } from "../../shared/ui/Button";
import { KeyIcon } from "../ui/icons";

export function KeyringLockedScreen({ error, onRetry }: { error: unknown; onRetry: () => void }) {
  return (
    <div className="flex min-h-screen items-center justify-center p-6">
      <div role="alert" className="flex w-full max-w-xl flex-col items-center gap-3 rounded-lg border border-border bg-card p-8 text-center shadow-lg">
        <div className="flex size-14 items-center justify-center rounded-full bg-primary/10">
          <KeyIcon className="size-7" />
        </div>
        <h1 className="text-2xl font-bold">The keyring is locked</h1>
        <p className="text-sm text-muted-foreground">{String(error)}</p>
        <Button className="mt-2" onClick={onRetry}>
          Try again
        </Button>
      </div>
    </div>
  );
}
