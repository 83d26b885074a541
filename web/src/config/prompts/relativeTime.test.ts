import { describe, expect, it, vi } from "vitest";
import { formatRelativeTime } from "./relativeTime";

const now = new Date(2024, 5, 15, 12, 0, 0);
const minutesAgo = (m: number) => new Date(now.getTime() - m * 60_000);

describe("formatRelativeTime", () => {
  it.each([
    [0, "less than a minute ago"],
    [0.5, "less than a minute ago"],
    [0.6, "1 minute ago"],
    [1, "1 minute ago"],
    [2, "2 minutes ago"],
    [44, "44 minutes ago"],
    [45, "about 1 hour ago"],
    [89, "about 1 hour ago"],
    [90, "about 2 hours ago"],
    [100, "about 2 hours ago"],
    [1439, "about 24 hours ago"],
    [1440, "1 day ago"],
    [2519, "1 day ago"],
    [2520, "2 days ago"],
    [43199, "30 days ago"],
    [43200, "about 1 month ago"],
    [64799, "about 1 month ago"],
    [64800, "about 2 months ago"],
    [86399, "about 2 months ago"],
    [86400, "2 months ago"],
  ])("%d minutes back reads %s", (m, text) => {
    expect(formatRelativeTime(minutesAgo(m), now)).toBe(text);
  });

  it.each([
    [new Date(2023, 5, 16, 12), "12 months ago"],
    [new Date(2023, 7, 1, 12), "11 months ago"],
    [new Date(2023, 5, 15, 12), "about 1 year ago"],
    [new Date(2023, 3, 15, 12), "about 1 year ago"],
    [new Date(2023, 2, 15, 12), "over 1 year ago"],
    [new Date(2022, 9, 15, 12), "over 1 year ago"],
    [new Date(2022, 8, 15, 12), "almost 2 years ago"],
    [new Date(2021, 5, 15, 12), "about 3 years ago"],
  ])("counts years by whole calendar months: %s", (time, text) => {
    expect(formatRelativeTime(time, now)).toBe(text);
  });

  it("reads a future time with 'in'", () => {
    expect(formatRelativeTime(new Date(now.getTime() + 3 * 60_000), now)).toBe("in 3 minutes");
  });

  it("accepts the stored text form and ignores an unreadable one", () => {
    expect(formatRelativeTime(minutesAgo(5).toISOString(), now)).toBe("5 minutes ago");
    expect(formatRelativeTime("not a time", now)).toBe("");
  });
});

describe("formatRelativeTime across a daylight-saving change", () => {
  it("counts local clock minutes", () => {
    vi.stubEnv("TZ", "Europe/Berlin");
    try {
      // Clocks jump from 02:00 to 03:00 on this night: one real hour, two clock hours.
      const before = new Date("2024-03-31T01:30:00+01:00");
      const after = new Date("2024-03-31T03:30:00+02:00");
      expect(after.getTime() - before.getTime()).toBe(3_600_000);
      expect(formatRelativeTime(before, after)).toBe("about 2 hours ago");
    } finally {
      vi.unstubAllEnvs();
    }
  });
});
