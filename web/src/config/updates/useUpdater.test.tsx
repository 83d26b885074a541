import { act, cleanup, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../ipc/fakeBridge";
import { testQueryClient } from "../../shared/testing";
import { scriptStoreService } from "../../ipc/scriptedNative";
import { PageFrame, setUpConfigTest } from "../testing";
import { useUpdater } from "./useUpdater";

const RELEASE = { rid: 7, currentVersion: "1.1.1", version: "1.2.0", date: "2024-06-15T10:00:00Z", body: "Notes", rawJson: {} };

let fake: FakeBridge;
beforeEach(() => {
  fake = setUpConfigTest();
  scriptStoreService(fake);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function mountUpdater() {
  const client = testQueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => <PageFrame client={client}>{children}</PageFrame>;
  return renderHook(() => useUpdater(), { wrapper }).result;
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

describe("useUpdater checks", () => {
  it("opens the dialog without a toast on a silent check that finds a release", async () => {
    fake.on("plugin:updater|check", () => RELEASE);
    const updater = mountUpdater();
    let found: unknown;
    await act(async () => {
      found = await updater.current.checkForUpdates({ silent: true });
    });
    expect(found).not.toBeNull();
    expect(updater.current.update?.version).toBe("1.2.0");
    expect(updater.current.showDialog).toBe(true);
    expect(updater.current.isChecking).toBe(false);
    expect(screen.queryByText("Update 1.2.0 available!")).toBeNull();
    expect(fake.callsOf("plugin:updater|check")).toEqual([{ headers: [["x-channel", "stable"]], allowDowngrades: false }]);
  });

  it("asks for the override channel and keeps the dialog shut when told to", async () => {
    fake.on("plugin:updater|check", () => RELEASE);
    const updater = mountUpdater();
    await act(() => updater.current.checkForUpdates({ channelOverride: "beta", forceAllowDowngrades: true, skipDialog: true }));
    expect(fake.callsOf("plugin:updater|check")).toEqual([{ headers: [["x-channel", "beta"]], allowDowngrades: true }]);
    expect(updater.current.showDialog).toBe(false);
    expect(await screen.findByText("Update 1.2.0 available!")).toBeTruthy();
  });

  it("leaves a kept release alone when a later check finds none", async () => {
    let answer: unknown = RELEASE;
    fake.on("plugin:updater|check", () => answer);
    const updater = mountUpdater();
    await act(() => updater.current.checkForUpdates({ silent: true }));
    answer = null;
    let found: unknown = "unset";
    await act(async () => {
      found = await updater.current.checkForUpdates();
    });
    expect(found).toBeNull();
    expect(updater.current.update?.version).toBe("1.2.0");
    expect(updater.current.showDialog).toBe(true);
    expect(await screen.findByText("You're already running the latest version!")).toBeTruthy();
  });

  it("answers null on failure, telling the outcome apart for callers that ask", async () => {
    fake.on("plugin:updater|check", () => {
      throw "Could not fetch a valid release JSON from the remote";
    });
    const updater = mountUpdater();
    let found: unknown = "unset";
    await act(async () => {
      found = await updater.current.checkForUpdates({ silent: true });
    });
    expect(found).toBeNull();
    expect(screen.queryByText(/Failed to check/)).toBeNull();
    let outcome: unknown;
    await act(async () => {
      outcome = await updater.current.checkForUpdatesOutcome();
    });
    expect(outcome).toEqual({ status: "failed", error: "Could not fetch a valid release JSON from the remote" });
    expect(await screen.findByText("Failed to check for updates. Please try again later.")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("Failed to check for updates:", "Could not fetch a valid release JSON from the remote");
  });
});

describe("useUpdater installation", () => {
  it("follows the download, reports success only after installing and restarts a second later", async () => {
    vi.useFakeTimers();
    fake.on("plugin:updater|check", () => RELEASE);
    let finish: () => void = () => {};
    fake.on("plugin:updater|download_and_install", ({ onEvent }) => {
      fake.send(onEvent, { event: "Started", data: { contentLength: 3_145_728 } });
      fake.send(onEvent, { event: "Progress", data: { chunkLength: 1_048_576 } });
      fake.send(onEvent, { event: "Progress", data: { chunkLength: 524_288 } });
      fake.send(onEvent, { event: "Progress", data: {} });
      fake.send(onEvent, { event: "Finished" });
      return new Promise<null>((resolve) => (finish = () => resolve(null)));
    });
    fake.on("plugin:process|restart", () => null);
    const updater = mountUpdater();
    await act(() => updater.current.checkForUpdates({ silent: true }));

    let installing: Promise<void> = Promise.resolve();
    act(() => {
      installing = updater.current.installUpdate();
    });
    await flush();
    expect(fake.callsOf("plugin:updater|download_and_install")).toEqual([{ rid: 7, onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/) }]);
    expect(updater.current.isInstalling).toBe(true);
    expect(updater.current.downloadProgress).toBe(1_572_864);
    expect(updater.current.downloadTotal).toBe(3_145_728);
    // The package is verified after the download: no success yet.
    expect(screen.queryByText("Update installed! Restarting...")).toBeNull();

    finish();
    await act(() => installing);
    await flush();
    expect(screen.getByText("Update installed! Restarting...")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(999));
    expect(fake.callsOf("plugin:process|restart")).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fake.callsOf("plugin:process|restart")).toHaveLength(1);
    expect(updater.current.isInstalling).toBe(true);
  });

  it("keeps the release after a failed installation and says why it failed", async () => {
    const reasons = [
      "The signature verification failed",
      "The update package is larger than 1 GiB",
      "The update is not a program for this machine (an x86-64 Linux executable)",
    ];
    let failure = 0;
    fake.on("plugin:updater|check", () => RELEASE);
    fake.on("plugin:updater|download_and_install", () => {
      throw reasons[failure++];
    });
    const updater = mountUpdater();
    await act(() => updater.current.checkForUpdates({ silent: true }));
    for (const reason of reasons) {
      await act(() => updater.current.installUpdate());
      expect(updater.current.isInstalling).toBe(false);
      expect(updater.current.update?.version).toBe("1.2.0");
      expect(updater.current.installError).toBe(reason);
      expect(await screen.findByText(`Failed to install update: ${reason}`)).toBeTruthy();
    }
    expect(screen.queryByText("Update installed! Restarting...")).toBeNull();
    expect(fake.callsOf("plugin:process|restart")).toHaveLength(0);
  });

  it("never installs a release for a copy whose updates come from elsewhere", async () => {
    fake.on("plugin:updater|check", () => ({ ...RELEASE, updatesFrom: "Updates for this copy come from the system's package manager." }));
    const updater = mountUpdater();
    await act(() => updater.current.checkForUpdates({ silent: true }));
    expect(updater.current.update?.updatesFrom).toBe("Updates for this copy come from the system's package manager.");
    await act(() => updater.current.installUpdate());
    expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
    expect(updater.current.isInstalling).toBe(false);
  });

  it("does nothing without a release", async () => {
    const updater = mountUpdater();
    await act(() => updater.current.installUpdate());
    expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
    expect(updater.current.isInstalling).toBe(false);
  });
});
