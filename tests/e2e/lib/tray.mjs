// The program's notification-area icon and its menu, as the user reaches them.
import { waitFor } from "./wait.mjs";
import * as x from "./x11.mjs";

// Whether a menu of the program is open: GTK shows menus in windows of their own.
export async function menuShown() {
  const windows = await x.allWindows();
  const top = Math.min(...windows.map((w) => w.depth));
  for (const w of windows) {
    if (w.depth === top && w.name === "marrowquill" && w.cls === "Marrowquill" && w.width > 20) {
      if ((await x.windowState(w.id))?.mapped) return true;
    }
  }
  return false;
}

// Clicks the docked icon with mouse button `button` ("1" left, "3" right).
export async function clickTrayIcon(button) {
  const icon = await waitFor("the tray icon", () => x.trayIcon("marrowquill"));
  await x.movePointer(icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2));
  await x.xdotool("click", button);
}

// Opens the tray icon's menu (right button) and walks it with the keyboard. Answers the window
// that was active while the menu was open.
export async function trayMenu(...keys) {
  await clickTrayIcon("3");
  await waitFor("the tray menu to open", menuShown);
  const activeDuringMenu = await x.activeWindow();
  await x.key(...keys);
  await waitFor("the tray menu to close", async () => !(await menuShown()));
  return activeDuringMenu;
}
