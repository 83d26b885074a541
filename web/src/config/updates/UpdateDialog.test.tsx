import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../ipc/fakeBridge";
import { setUpConfigTest } from "../testing";
import { UpdateDialog, type UpdateDialogProps } from "./UpdateDialog";

let fake: FakeBridge;
beforeEach(() => {
  fake = setUpConfigTest();
});
afterEach(cleanup);

function show(overrides: Partial<UpdateDialogProps> = {}) {
  const props: UpdateDialogProps = {
    open: true,
    onOpenChange: vi.fn(),
    update: { version: "1.2.0", date: "2024-06-15T10:00:00Z", body: "Fixes" },
    onInstall: vi.fn(),
    isInstalling: false,
    downloadProgress: 0,
    downloadTotal: 0,
    ...overrides,
  };
  render(<UpdateDialog {...props} />);
  return props;
}

describe("UpdateDialog", () => {
  it("renders nothing without a release", () => {
    show({ update: null });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows version, date and notes, and leaves out what the release lacks", () => {
    show();
    const released = new Date("2024-06-15T10:00:00Z").toLocaleDateString();
    expect(screen.getByText("Update Available")).toBeTruthy();
    expect(screen.getByText(`Version 1.2.0 is now available • Released ${released}`)).toBeTruthy();
    expect(screen.getByText("Release Notes:")).toBeTruthy();
    cleanup();
    show({ update: { version: "1.2.0", date: undefined, body: undefined } });
    expect(screen.getByRole("dialog").textContent).not.toContain("Released");
    expect(screen.queryByText("Release Notes:")).toBeNull();
  });

  it("shows the download as percent and megabytes", () => {
    show({ isInstalling: true, downloadProgress: 1_572_864, downloadTotal: 3_145_728 });
    expect(screen.getByText("50%")).toBeTruthy();
    expect(screen.getByText("1.50 MB / 3.00 MB")).toBeTruthy();
    expect((screen.getByRole("progressbar") as HTMLElement).style.width).toBe("50%");
    expect((screen.getByRole("button", { name: "Installing..." }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Later" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("keeps the bar empty and hides the byte line without a length", () => {
    show({ isInstalling: true, downloadProgress: 5000, downloadTotal: 0 });
    expect(screen.getByText("0%")).toBeTruthy();
    expect((screen.getByRole("progressbar") as HTMLElement).style.width).toBe("0%");
    expect(screen.queryByText(/MB/)).toBeNull();
  });

  it("says why the last installation failed until another one runs", () => {
    show({ installError: "The signature verification failed" });
    expect(screen.getByRole("alert").textContent).toBe("Failed to install update: The signature verification failed");
    expect((screen.getByRole("button", { name: "Install & Restart" }) as HTMLButtonElement).disabled).toBe(false);
    cleanup();
    show({ installError: "The signature verification failed", isInstalling: true });
    expect(screen.queryByRole("alert")).toBeNull();
    cleanup();
    show({ installError: null });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("closes through Later, the close button and Escape, and installs on request", () => {
    const props = show();
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(props.onOpenChange).toHaveBeenCalledTimes(3);
    expect(vi.mocked(props.onOpenChange).mock.calls.every(([open]) => open === false)).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Install & Restart" }));
    expect(props.onInstall).toHaveBeenCalledTimes(1);
  });

  it("offers no installation to a copy whose updates come from elsewhere, and says where", () => {
    const from = "Updates for this copy come from the system's package manager.";
    const props = show({ update: { version: "1.2.0", date: undefined, body: "Fixes", updatesFrom: from } });
    expect(screen.getByText(from)).toBeTruthy();
    expect(screen.getByText("Release Notes:")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Install & Restart" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Later" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(props.onOpenChange).toHaveBeenCalledWith(false);
    expect(props.onInstall).not.toHaveBeenCalled();
  });

  it("renders notes as Markdown with raw HTML as text and unsafe links dropped", () => {
    fake.on("plugin:opener|open_url", () => null);
    show({
      update: {
        version: "1.2.0",
        body: "## New\n\n- **fast** <b>html</b>\n\n[site](https://example.org/notes) [bad](javascript:alert(1))",
      },
    });
    const dialog = screen.getByRole("dialog");
    expect(screen.getByRole("heading", { name: "New" }).tagName).toBe("H2");
    expect(dialog.querySelector("strong")?.textContent).toBe("fast");
    expect(dialog.querySelector("b")).toBeNull();
    expect(dialog.textContent).toContain("<b>html</b>");
    const links = [...dialog.querySelectorAll("a")];
    expect(links.map((a) => a.getAttribute("href"))).toEqual(["https://example.org/notes"]);
    expect(links[0].getAttribute("rel")).toBe("noreferrer");
    fireEvent.click(links[0]);
    expect(fake.callsOf("plugin:opener|open_url")).toEqual([{ url: "https://example.org/notes" }]);
  });

  it("shows an image's alt text in its place and loads nothing, also inside a link", () => {
    show({
      update: {
        version: "1.2.0",
        body: "![tracking pixel](https://example.org/p.png) ![](https://example.org/q.png)\n\n[![badge](https://example.org/b.svg)](https://example.org/ci)",
      },
    });
    const dialog = screen.getByRole("dialog");
    expect(dialog.querySelector("img")).toBeNull();
    expect(dialog.innerHTML).not.toContain("example.org/p.png");
    expect(dialog.innerHTML).not.toContain("example.org/q.png");
    expect(screen.getByText("tracking pixel").tagName).toBe("SPAN");
    expect(screen.getByRole("link", { name: "badge" }).getAttribute("href")).toBe("https://example.org/ci");
  });
});
