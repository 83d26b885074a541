// Release notes in plain Markdown. Raw HTML stays text, and link targets outside the web, chat
// and mail schemes are dropped by the renderer's default address filter. Images are never
// loaded (the notes come from the update service, and an image would be a request to anyone's
// server): their alt text stands in their place.
import Markdown, { type Components } from "react-markdown";
import { ExternalLink } from "../ui/ExternalLink";

const components: Components = {
  h1: ({ children }) => <h1 className="mt-3 mb-2 text-base font-semibold">{children}</h1>,
  h2: ({ children }) => <h2 className="mt-3 mb-2 text-sm font-semibold">{children}</h2>,
  h3: ({ children }) => <h3 className="mt-2 mb-1 text-sm font-semibold">{children}</h3>,
  p: ({ children }) => <p className="leading-relaxed">{children}</p>,
  ul: ({ children }) => <ul className="ml-5 list-disc">{children}</ul>,
  ol: ({ children }) => <ol className="ml-5 list-decimal">{children}</ol>,
  li: ({ children }) => <li>{children}</li>,
  strong: ({ children }) => <strong className="font-semibold text-foreground">{children}</strong>,
  em: ({ children }) => <em className="italic">{children}</em>,
  img: ({ alt }) => (alt ? <span className="italic">{alt}</span> : null),
  code: ({ children }) => <code className="rounded bg-muted/50 px-1 py-0.5 text-xs">{children}</code>,
  a: ({ href, children }) =>
    href ? (
      <ExternalLink href={href} className="text-primary underline">
        {children}
      </ExternalLink>
    ) : (
      <span className="text-primary underline">{children}</span>
    ),
};

export function ReleaseNotes({ markdown }: { markdown: string }) {
  return <Markdown components={components}>{markdown}</Markdown>;
}
