import { useEffect, useState } from "react";
import { command } from "../../ipc/commands";
import { listen } from "../../platform/event";
import { exit } from "../../platform/process";
import { Button } from "../../shared/ui/Button";

const CHANGED_EVENT = "notification-area-changed" as const;

// Without a notification area the icon, and its Quit, are nowhere to be seen: closing this window
// keeps the program running, so the window says so and offers Quit itself.
export function NotificationAreaNotice() {
  const [shown, setShown] = useState(true);

  useEffect(() => {
    let stopped = false;
    // A change told after the question was sent is newer than its answer.
    let told = false;
    let unlisten: (() => void) | null = null;
    listen(CHANGED_EVENT, ({ payload }) => {
      if (stopped) return;
      told = true;
      setShown(payload.shown);
    }).then(
      (fn) => {
        if (stopped) fn();
        else unlisten = fn;
      },
      (error) => console.error("Failed to listen for the notification area:", error),
    );
    command("notification_area_shown").then(
      (answer) => {
        if (!stopped && !told) setShown(answer);
      },
      (error) => console.error("Failed to ask whether a notification area shows the icon:", error),
    );
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, []);

  if (shown) return null;
  return (
    <div role="status" className="mb-3 flex flex-col gap-2 rounded-md border border-border bg-muted p-3 text-xs text-muted-foreground">
      <p>No notification area shows Marrowquill's icon: closing this window keeps Marrowquill running, and starting it again shows this window.</p>
      <Button variant="outline" size="sm" onClick={() => void exit(0).catch((error) => console.error("Failed to quit:", error))}>
        Quit Marrowquill
      </Button>
    </div>
  );
}
