// The building blocks that the settings cards share.
import type { ComponentType, ReactNode } from "react";
import { cn } from "../../shared/ui/cn";
import type { IconProps } from "../../shared/ui/icons";
import { Spinner } from "../../shared/ui/Spinner";
import { Switch } from "../../shared/ui/Switch";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../ui/Card";
import { Label } from "../ui/fields";

export function SettingsCard({ title, description, danger = false, children }: { title: string; description: string; danger?: boolean; children: ReactNode }) {
  return (
    <Card className={cn(danger && "border-destructive/50")}>
      <CardHeader>
        <CardTitle className={cn(danger && "text-destructive")}>{title}</CardTitle>
        <CardDescription>{description}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">{children}</CardContent>
    </Card>
  );
}

export function Row({ title, htmlFor, help, children }: { title: string; htmlFor?: string; help: ReactNode; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-6">
      <div className="flex flex-col gap-1">
        {htmlFor ? <Label htmlFor={htmlFor}>{title}</Label> : <div className="text-sm font-medium">{title}</div>}
        <div className="text-sm text-muted-foreground">{help}</div>
      </div>
      <div className="shrink-0">{children}</div>
    </div>
  );
}

// An item with a leading icon: a title, what it means, and what the user can do about it.
interface IconItemProps {
  icon: ComponentType<IconProps>;
  iconClassName?: string;
  title: string;
  description: ReactNode;
  children?: ReactNode;
}

export function IconItem({ icon: Icon, iconClassName, title, description, children }: IconItemProps) {
  return (
    <div className="flex items-start gap-3">
      <Icon className={cn("mt-0.5 size-5 shrink-0", iconClassName)} />
      <div className="flex flex-col gap-2">
        <div className="text-sm font-medium">{title}</div>
        <p className="text-sm text-muted-foreground">{description}</p>
        {children}
      </div>
    </div>
  );
}

export function Waiting({ children }: { children: ReactNode }) {
  return (
    <div className="flex items-center gap-2 text-sm text-muted-foreground">
      <Spinner />
      {children}
    </div>
  );
}

export function Failure({ children }: { children: ReactNode }) {
  return <p className="text-sm text-destructive">{children}</p>;
}

interface PreferenceSwitchProps {
  id: string;
  title: string;
  help: ReactNode;
  ariaLabel: string;
  checked: boolean;
  onCheckedChange: (on: boolean) => void;
  // The settings are loading or a change is being saved.
  busy: boolean;
  saving: boolean;
  failure: string | null;
}

// A switch kept in the settings store, with the failure and progress of its last change.
export function PreferenceSwitch({ id, title, help, ariaLabel, checked, onCheckedChange, busy, saving, failure }: PreferenceSwitchProps) {
  return (
    <div className="flex flex-col gap-2">
      <Row title={title} htmlFor={id} help={help}>
        <Switch id={id} aria-label={ariaLabel} checked={checked} disabled={busy} onCheckedChange={onCheckedChange} />
      </Row>
      {failure ? <Failure>{failure}</Failure> : null}
      {saving ? <p className="text-sm text-muted-foreground">Saving preference…</p> : null}
    </div>
  );
}
