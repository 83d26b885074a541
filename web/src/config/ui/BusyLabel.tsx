// A button's label that turns into a spinner and a word of progress while its action runs.
import type { ReactNode } from "react";
import { Spinner } from "../../shared/ui/Spinner";

export function BusyLabel({ busy, busyText, children }: { busy: boolean; busyText: string; children: ReactNode }) {
  if (!busy) return children;
  return (
    <>
      <Spinner />
      {busyText}
    </>
  );
}
