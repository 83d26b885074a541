import { useEffect } from "react";

// While `holdsUnsavedInput` is true the page asks to stay when something would unload it. The
// native side drops the configuration page while its window is hidden; a page that asks to stay
// is kept, so what the user typed and has not saved is still there when the window comes back.
export function useKeepPageWhile(holdsUnsavedInput: boolean): void {
  useEffect(() => {
    if (!holdsUnsavedInput) return;
    const stay = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      // Older engines look at the return value instead.
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", stay);
    return () => window.removeEventListener("beforeunload", stay);
  }, [holdsUnsavedInput]);
}
