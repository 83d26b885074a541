import type { ReactNode } from "react";
import { cn } from "../../shared/ui/cn";
import { AppVersion } from "../updates/AppVersion";
import { DocumentIcon, GearIcon } from "../ui/icons";
import { NotificationAreaNotice } from "./NotificationAreaNotice";

export type Tab = "prompts" | "settings";

function NavButton({ active, onClick, icon, label }: { active: boolean; onClick: () => void; icon: ReactNode; label: string }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-current={active ? "page" : undefined}
      className={cn(
        "flex w-full cursor-pointer items-center gap-3 rounded-md px-3 py-2 text-sm font-medium transition-colors",
        active ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:bg-accent hover:text-accent-foreground",
      )}
    >
      {icon}
      {label}
    </button>
  );
}

export function Sidebar({ tab, onPrompts, onSettings }: { tab: Tab; onPrompts: () => void; onSettings: () => void }) {
  return (
    <aside className="flex h-full w-64 shrink-0 flex-col border-r border-border bg-card shadow-sm">
      <nav className="flex flex-col gap-1 p-3 pt-16">
        <NavButton active={tab === "prompts"} onClick={onPrompts} icon={<DocumentIcon />} label="Prompts" />
        <NavButton active={tab === "settings"} onClick={onSettings} icon={<GearIcon />} label="Settings" />
      </nav>
      <div className="mt-auto border-t border-border p-3">
        <NotificationAreaNotice />
        <AppVersion />
      </div>
    </aside>
  );
}
