// Shown where the stored service key could not be read.
import { cn } from "../../shared/ui/cn";

export function ApiKeyReadError({ className }: { className?: string }) {
  return (
    <div role="alert" className={cn("rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm text-destructive", className)}>
      Something went wrong trying to fetch the encrypted API Key
    </div>
  );
}
