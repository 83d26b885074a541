// A provider's logo: black on transparent, inverted in the dark theme.
const OPENAI_LOGO_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><g fill="none" stroke="#000" stroke-width="2.2">' +
  '<path id="p" d="M12 3.2a4.2 4.2 0 0 1 4.2 4.2v6.1L12 15.9"/>' +
  '<use href="#p" transform="rotate(60 12 12)"/><use href="#p" transform="rotate(120 12 12)"/>' +
  '<use href="#p" transform="rotate(180 12 12)"/><use href="#p" transform="rotate(240 12 12)"/>' +
  '<use href="#p" transform="rotate(300 12 12)"/></g></svg>';

const LOGOS: Record<string, { src: string; alt: string }> = {
  openai: { src: `data:image/svg+xml;charset=utf-8,${encodeURIComponent(OPENAI_LOGO_SVG)}`, alt: "OpenAI Logo" },
};

export function ProviderLogo({ provider }: { provider?: string | null }) {
  const logo = provider ? LOGOS[provider] : undefined;
  if (!logo) return null;
  return <img src={logo.src} alt={logo.alt} width={16} height={16} className="size-4 shrink-0 dark:invert" draggable={false} />;
}
