// How to reach the developer.
import { SUPPORT_CONTACT } from "../links";
import { ExternalLink } from "../ui/ExternalLink";
import { MailIcon } from "../ui/icons";
import { IconItem, SettingsCard } from "./parts";

export function SupportCard() {
  return (
    <SettingsCard title="Help & Support" description="Get help using Marrowquill or reach out to the developer">
      <IconItem icon={MailIcon} title="Contact Support" description={SUPPORT_CONTACT.text}>
        <ExternalLink
          href={`mailto:${SUPPORT_CONTACT.email}`}
          className="inline-flex h-9 w-fit items-center gap-2 rounded-md border border-border bg-background px-4 text-sm font-medium hover:bg-accent hover:text-accent-foreground"
        >
          <MailIcon />
          Email {SUPPORT_CONTACT.email}
        </ExternalLink>
      </IconItem>
    </SettingsCard>
  );
}
