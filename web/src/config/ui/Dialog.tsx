// The one dialog frame of the configuration page: a centred modal over a dimmed page.
import * as DialogPrimitive from "@radix-ui/react-dialog";
import type { ComponentProps, HTMLAttributes } from "react";
import { cn } from "../../shared/ui/cn";
import { XIcon } from "../../shared/ui/icons";

export const Dialog = DialogPrimitive.Root;

type DialogWidth = "default" | "lg" | "xl";

const WIDTHS: Record<DialogWidth, string> = {
  default: "max-w-[min(42rem,calc(100%-4rem))]",
  lg: "max-w-[min(56rem,calc(100%-4rem))]",
  xl: "max-w-[min(80rem,calc(100%-4rem))]",
};

interface DialogContentProps extends ComponentProps<typeof DialogPrimitive.Content> {
  width?: DialogWidth;
  // A narrower limit than the preset, such as "max-w-[min(500px,calc(100%-4rem))]".
  maxWidthClassName?: string;
  showCloseButton?: boolean;
}

export function DialogContent({
  width = "default",
  maxWidthClassName,
  showCloseButton = true,
  className,
  children,
  ...props
}: DialogContentProps) {
  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/50" />
      <DialogPrimitive.Content
        className={cn(
          "fixed top-1/2 left-1/2 z-50 flex max-h-[calc(100vh-2rem)] w-full -translate-x-1/2 -translate-y-1/2 flex-col gap-4",
          "rounded-lg border border-border bg-background p-6 text-foreground shadow-lg outline-none",
          maxWidthClassName ?? WIDTHS[width],
          className,
        )}
        {...props}
      >
        {children}
        {showCloseButton ? (
          <DialogPrimitive.Close className="absolute top-4 right-4 cursor-pointer rounded-sm opacity-70 transition-opacity hover:opacity-100 focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none">
            <XIcon />
            <span className="sr-only">Close</span>
          </DialogPrimitive.Close>
        ) : null}
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
}

export function DialogHeader({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex flex-col gap-2 pr-6 text-left", className)} {...props} />;
}

export function DialogBody({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("dialog-scroll min-h-0 flex-1 overflow-y-auto", className)} {...props} />;
}

export function DialogFooter({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex flex-row justify-end gap-2", className)} {...props} />;
}

export function DialogTitle({ className, ...props }: ComponentProps<typeof DialogPrimitive.Title>) {
  return <DialogPrimitive.Title className={cn("text-lg font-semibold leading-none", className)} {...props} />;
}

export function DialogDescription({ className, ...props }: ComponentProps<typeof DialogPrimitive.Description>) {
  return <DialogPrimitive.Description className={cn("text-sm text-muted-foreground", className)} {...props} />;
}
