// A link that opens in the user's browser (or mail program) through the opener service.
import type { AnchorHTMLAttributes, MouseEvent } from "react";
import { openUrl } from "../../platform/opener";

interface ExternalLinkProps extends AnchorHTMLAttributes<HTMLAnchorElement> {
  href: string;
}

export function ExternalLink({ href, onClick, children, ...props }: ExternalLinkProps) {
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(event);
    event.preventDefault();
    openUrl(href).catch((error) => console.error("Failed to open link:", error));
  };
  return (
    <a href={href} target="_blank" rel="noreferrer" onClick={open} {...props}>
      {children}
    </a>
  );
}
