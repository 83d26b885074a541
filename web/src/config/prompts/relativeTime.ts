// "5 minutes ago", "about 2 hours ago", "in 3 days": the distance between a time and now in
// words. Minutes are counted between local clock readings so that a change of daylight-saving
// time does not move the text by an hour.

const MINUTES_IN_DAY = 1440;
const MINUTES_IN_ALMOST_TWO_DAYS = 2520;
const MINUTES_IN_MONTH = 43200;
const MINUTES_IN_TWO_MONTHS = 86400;

function localClock(date: Date): number {
  return Date.UTC(
    date.getFullYear(),
    date.getMonth(),
    date.getDate(),
    date.getHours(),
    date.getMinutes(),
    date.getSeconds(),
    date.getMilliseconds(),
  );
}

function plural(count: number, unit: string): string {
  return `${count} ${unit}${count === 1 ? "" : "s"}`;
}

// Whole calendar months from `earlier` to `later` (later >= earlier); a month counts once the
// same day of the month is reached (the month's last day when it has fewer days).
function wholeMonths(earlier: Date, later: Date): number {
  let months = (later.getFullYear() - earlier.getFullYear()) * 12 + later.getMonth() - earlier.getMonth();
  const shifted = new Date(earlier.getTime());
  const day = earlier.getDate();
  shifted.setDate(1);
  shifted.setMonth(shifted.getMonth() + months);
  const lastDay = new Date(shifted.getFullYear(), shifted.getMonth() + 1, 0).getDate();
  shifted.setDate(Math.min(day, lastDay));
  if (shifted.getTime() > later.getTime()) months -= 1;
  return Math.max(0, months);
}

function formatDistance(earlier: Date, later: Date): string {
  const seconds = Math.trunc((localClock(later) - localClock(earlier)) / 1000);
  // Half a minute rounds down, so a time 30 seconds back is still "less than a minute".
  const minutes = Math.ceil(seconds / 60 - 0.5);
  if (minutes < 1) return "less than a minute";
  if (minutes < 45) return plural(minutes, "minute");
  if (minutes < 90) return "about 1 hour";
  if (minutes < MINUTES_IN_DAY) return `about ${plural(Math.round(minutes / 60), "hour")}`;
  if (minutes < MINUTES_IN_ALMOST_TWO_DAYS) return "1 day";
  if (minutes < MINUTES_IN_MONTH) return plural(Math.round(minutes / MINUTES_IN_DAY), "day");
  if (minutes < MINUTES_IN_TWO_MONTHS) return `about ${plural(Math.round(minutes / MINUTES_IN_MONTH), "month")}`;
  const months = wholeMonths(earlier, later);
  if (months < 12) return plural(Math.round(minutes / MINUTES_IN_MONTH), "month");
  const years = Math.trunc(months / 12);
  const rest = months % 12;
  if (rest < 3) return `about ${plural(years, "year")}`;
  if (rest < 9) return `over ${plural(years, "year")}`;
  return `almost ${plural(years + 1, "year")}`;
}

// The distance from `time` to `now`, with " ago" for the past and "in " for the future.
export function formatRelativeTime(time: Date | string | number, now: Date = new Date()): string {
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return "";
  if (date.getTime() > now.getTime()) return `in ${formatDistance(now, date)}`;
  return `${formatDistance(date, now)} ago`;
}
