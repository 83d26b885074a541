import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../ipc/fakeBridge";
import { setUpConfigTest } from "../testing";
import { NotificationAreaNotice } from "./NotificationAreaNotice";

let fake: FakeBridge;
beforeEach(() => {
  fake = setUpConfigTest();
  fake.on("plugin:process|exit", () => null);
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const notice = () => screen.queryByRole("status");
const listening = () => waitFor(() => expect(fake.callsOf("plugin:event|listen")).toContainEqual(expect.objectContaining({ event: "notification-area-changed" })));

describe("NotificationAreaNotice", () => {
  it("says so where no notification area shows the icon, quits with code 0, and follows each change", async () => {
    fake.on("notification_area_shown", () => false);
    render(<NotificationAreaNotice />);
    expect((await screen.findByRole("status")).textContent).toContain("closing this window keeps Marrowquill running");
    fireEvent.click(screen.getByRole("button", { name: "Quit Marrowquill" }));
    expect(fake.callsOf("plugin:process|exit")).toEqual([{ code: 0 }]);

    await listening();
    act(() => fake.emit("notification-area-changed", { shown: true }));
    expect(notice()).toBeNull();
    // Something that is not a yes or a no changes nothing.
    act(() => fake.emit("notification-area-changed", { shown: "no" }));
    expect(notice()).toBeNull();
    act(() => fake.emit("notification-area-changed", { shown: false }));
    expect(notice()).not.toBeNull();
  });

  it.each([
    ["shows nothing while the icon is shown", true, null, false],
    ["keeps a change told before the answer came over that answer", true, false, true],
    ["shows nothing when the question fails", "fails", null, false],
  ] as const)("%s", async (_name, answer, toldFirst, expected) => {
    let reply!: () => void;
    fake.on("notification_area_shown", () =>
      new Promise<boolean>((resolve, reject) => {
        reply = () => (answer === "fails" ? reject("no tray service") : resolve(answer));
      }),
    );
    render(<NotificationAreaNotice />);
    await listening();
    await waitFor(() => expect(reply).toBeTypeOf("function"));
    if (toldFirst !== null) act(() => fake.emit("notification-area-changed", { shown: toldFirst }));
    await act(async () => reply());
    expect(notice() !== null).toBe(expected);
  });
});
