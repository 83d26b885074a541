// Shown where the stored service key could not be read; a locked keyring says so in its own words.
import { isKeyringLocked } from "../../shared/apiKey";
import { cn } from "../../shared/ui/cn";

export function ApiKeyReadError({ error, className }: { error?: unknown; className?: string }) {
  return (
    <div role="alert" className={cn("rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm text-destructive", className)}>
      {isKeyringLocked(error) ? String(error) : "Something went wrong trying to fetch the encrypted API Key"}
    </div>
  );
}
