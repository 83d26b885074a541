// The program as a user installs it: the files `cmake --install` puts under a prefix, the
// installed program started from another working folder (its tray icon docks, "main" shows, its
// data folder is private to the user), the start that ends when the resource folder is missing,
// the launcher entry of prefixes off PATH whose names hold characters entries must quote, two
// copies on one data folder, and the Debian package: its fields, and, as root, `apt-get install`
// of the file, a start of /usr/bin/marrowquill and `apt-get remove`; installed by dpkg in a
// throwaway root, an update check that offers no install and an attempted install that changes
// nothing dpkg installed, then its purge.
// Usage (inside scripts/desktop-session.sh): node install.mjs <build folder>
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Runner, assert, assertEqual } from "../e2e/lib/harness.mjs";
import { MockResponses } from "../e2e/lib/mock_responses.mjs";
import { Page, js } from "../e2e/lib/inspector.mjs";
import { SERVICE_KEY, startInspected, startProgram } from "../e2e/lib/program.mjs";
import { NeverComing, scaled, waitFor } from "../e2e/lib/wait.mjs";
import * as x from "../e2e/lib/x11.mjs";
import { startThrowawayRoot } from "./throwaway_root.mjs";
import { UpdateService } from "./update_service.mjs";

const build = path.resolve(process.argv[2] ?? "build");
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..", "..");
const config = JSON.parse(fs.readFileSync(path.join(root, "config", "app.json"), "utf8"));
const APP_ID = config.identifier;
const PACKAGE = config.productName.toLowerCase();
// A tool run to its end, bounded like every wait here.
const run = (command, args, options = {}) =>
  execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], timeout: scaled(600_000), ...options });

// Every installed file below `prefix`, relative to it.
function filesBelow(prefix) {
  const found = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else found.push(path.relative(prefix, full));
    }
  };
  walk(prefix);
  return found.sort();
}

const EXPECTED_FILES = [
  "bin/marrowquill",
  `share/applications/${APP_ID}.desktop`,
  `share/icons/hicolor/128x128/apps/${APP_ID}.png`,
  `share/icons/hicolor/256x256/apps/${APP_ID}.png`,
  `share/icons/hicolor/32x32/apps/${APP_ID}.png`,
  "share/marrowquill/icons/tray.png",
].sort();

// Each icon in the theme folder of its own size.
function expectIconSizes(prefix) {
  for (const size of [32, 128, 256]) {
    const file = path.join(prefix, `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`);
    const png = fs.readFileSync(file);
    assertEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `the size of ${path.relative(prefix, file)}`);
  }
}

// The umask most users have: the program's files must be private whatever it is.
process.umask(0o022);

// Every folder and file below `folder` whose mode is not the private one (0700, 0600).
function notPrivate(folder) {
  const found = [];
  const walk = (at) => {
    for (const entry of fs.readdirSync(at, { withFileTypes: true })) {
      const full = path.join(at, entry.name);
      if (entry.isSymbolicLink()) continue;
      const mode = fs.statSync(full).mode & 0o7777;
      const wanted = entry.isDirectory() ? 0o700 : 0o600;
      if (mode !== wanted) found.push(`${path.relative(folder, full)} ${mode.toString(8)}`);
      if (entry.isDirectory()) walk(full);
    }
  };
  walk(folder);
  return found;
}

// Starts `binary` from a working folder of its own (not the build or source folder) and waits
// for the tray icon and the configuration window.
async function startInstalled(t, binary, mock) {
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), "mq-cwd-"));
  t.onCleanup(() => fs.rmSync(elsewhere, { recursive: true, force: true }));
  const before = process.cwd();
  process.chdir(elsewhere);
  try {
    const mq = await startProgram(t, { binary, mock, stores: {} });
    const shown = await x.windowState(mq.main);
    assert(shown?.mapped, `"main" is not shown: ${JSON.stringify(shown)}`);
    assertEqual(fs.statSync(mq.storeFolder).mode & 0o7777, 0o700, "the data folder's mode");
    assert(fs.existsSync(path.join(mq.storeFolder, "webview")), "the web views keep no data in the data folder");
    assertEqual(notPrivate(mq.storeFolder), [], "what the data folder holds that is not private (umask 022)");
    t.note(`${binary} started from ${elsewhere}: tray icon docked, "main" shown, its data folder private`);
    await t.procs.stop(mq.proc);
  } finally {
    process.chdir(before);
  }
}

const mock = new MockResponses();
await mock.start();
const runner = new Runner(path.join(build, "install-output"));
const staging = fs.mkdtempSync(path.join(os.tmpdir(), "mq-destdir-"));
const prefix = path.join(staging, "usr");

await runner.group("cmake --install into a DESTDIR", [
  ["installs the program, its resource folder, a valid desktop entry and the icons", async (t) => {
    run("cmake", ["--install", build, "--prefix", "/usr"], { env: { ...process.env, DESTDIR: staging } });
    assertEqual(filesBelow(prefix), EXPECTED_FILES, "the installed files");
    assert((fs.statSync(path.join(prefix, "bin/marrowquill")).mode & 0o111) !== 0, "bin/marrowquill is not executable");
    const entry = path.join(prefix, `share/applications/${APP_ID}.desktop`);
    run("desktop-file-validate", [entry]);
    const text = fs.readFileSync(entry, "utf8");
    for (const line of ["Exec=/usr/bin/marrowquill", `Icon=${APP_ID}`, `Name=${config.productName}`, `StartupWMClass=${config.productName}`]) {
      assert(text.split("\n").includes(line), `the desktop entry lacks ${line}:\n${text}`);
    }
    expectIconSizes(prefix);
    t.note(`installed into ${staging}`);
  }],
  ["the installed program starts from another folder", (t) => startInstalled(t, path.join(prefix, "bin/marrowquill"), mock)],
  ["without its resource folder it ends at start and names every place it looked", async (t) => {
    fs.rmSync(path.join(prefix, "share/marrowquill"), { recursive: true });
    const dataDirs = path.join(staging, "no-data");
    const proc = t.procs.start("marrowquill", path.join(prefix, "bin/marrowquill"), [], {
      env: { ...process.env, XDG_DATA_HOME: path.join(t.dir, "data"), XDG_DATA_DIRS: dataDirs, OPENAI_BASE_URL: mock.baseUrl },
    });
    const ended = await t.procs.waitExit(proc, "the program without its resources", 60_000);
    assertEqual(ended.code, 101, "the exit code");
    const looked = [`${prefix}/bin/icons/tray.png`, `${prefix}/share/marrowquill/icons/tray.png`, `${dataDirs}/marrowquill/icons/tray.png`];
    const report = "Failed to setup app: error encountered during setup hook: cannot find the resource file icons/tray.png; looked for " + looked.join(", ");
    assert(proc.stderr().includes(report), `standard error lacks ${JSON.stringify(report)}:\n${proc.stderr()}`);
  }],
]);
fs.rmSync(staging, { recursive: true, force: true });

// Characters a desktop entry gives a meaning to, in the names of install prefixes off PATH.
const ODD_CHARACTERS = [["%", "a per cent sign"], ['"', "a double quote"], ["$", "a dollar sign"], ["`", "a backtick"], ["\t", "a tab"]];
const oddRoot = fs.mkdtempSync(path.join(os.tmpdir(), "mq-prefixes-"));
const oddPrefix = (characters) => path.join(oddRoot, `pre${characters}fix`);
const launcherEntry = (prefix) => path.join(prefix, `share/applications/${APP_ID}.desktop`);

// The installed launcher entry, started by GLib's launcher as a desktop starts it: found in the
// prefix's applications folder (XDG_DATA_DIRS), it must start the very file the prefix holds,
// which a stand-in that writes the path it was started as replaces here.
async function launchEntryOf(t, prefix) {
  const program = path.join(prefix, "bin/marrowquill");
  const marker = path.join(t.dir, "started-as");
  fs.rmSync(marker, { force: true });
  fs.writeFileSync(program, `#!/bin/sh\nprintf '%s' "$0" > '${marker}.tmp' && mv '${marker}.tmp' '${marker}'\n`);
  fs.chmodSync(program, 0o755);
  const env = { ...process.env, XDG_DATA_DIRS: path.join(prefix, "share"), XDG_DATA_HOME: path.join(t.dir, "no-user-entries") };
  run("gtk-launch", [APP_ID], { env });
  const startedAs = await waitFor("the launcher entry to start the installed program", () => fs.existsSync(marker) && fs.readFileSync(marker, "utf8"));
  assertEqual(startedAs, program, "the file the launcher entry started");
}

await runner.group("cmake --install into prefixes off PATH whose names hold characters entries quote", [
  ...ODD_CHARACTERS.map(([character, what]) => [`${what}: a valid launcher entry that GLib's launcher starts the installed file from`, async (t) => {
    const prefix = oddPrefix(character);
    run("cmake", ["--install", build, "--prefix", prefix]);
    run("desktop-file-validate", [launcherEntry(prefix)]);
    await launchEntryOf(t, prefix);
    fs.rmSync(prefix, { recursive: true, force: true });
  }]),
  ["the installed program starts from a prefix holding all of them", async (t) => {
    const prefix = oddPrefix(ODD_CHARACTERS.map(([character]) => character).join(""));
    run("cmake", ["--install", build, "--prefix", prefix]);
    run("desktop-file-validate", [launcherEntry(prefix)]);
    await startInstalled(t, path.join(prefix, "bin/marrowquill"), mock);
    await launchEntryOf(t, prefix);
  }],
]);
fs.rmSync(oddRoot, { recursive: true, force: true });

// A prompt added as the configuration page adds one: the list read, the prompt appended, saved.
// Adds a prompt through the page's store and waits until its save has answered (the page runs the
// script on its own time: what evaluate answers is not yet the save's outcome).
const addPrompt = async (page, id) => {
  await page.evaluate(`(async () => {
    window.__mqSaved = null;
    const ipc = window.__MQ_IPC__;
    const rid = await ipc.invoke("plugin:store|load", { path: "prompts.json", options: { defaults: { prompts: [] } } });
    const [prompts] = await ipc.invoke("plugin:store|get", { rid, key: "prompts" });
    const next = [...(prompts ?? []), { id: ${JSON.stringify(id)}, name: ${JSON.stringify(id)}, prompt: "p", order: (prompts ?? []).length }];
    await ipc.invoke("plugin:store|set", { rid, key: "prompts", value: next });
    await ipc.invoke("plugin:store|save", { rid });
    window.__mqSaved = ${JSON.stringify(id)};
  })().catch((e) => { window.__mqSaved = "failed: " + e; })`);
  const saved = await page.waitFor(`the save of prompt ${id}`, `window.__mqSaved`);
  assertEqual(saved, id, "the page's save");
};
const storedIds = (folder) => JSON.parse(fs.readFileSync(path.join(folder, "prompts.json"), "utf8")).prompts.map((p) => p.id);

await runner.group("one data folder", [
  ["two copies, one without a session bus, adding prompts in turn lose none", async (t) => {
    const binary = path.join(build, "marrowquill");
    const first = await startProgram(t, { binary, mock, stores: {}, name: "first" });
    await addPrompt(first.mainPage, "first-1");
    // Without a bus the second copy cannot hand over to the first: it must not run beside it.
    // (An unset address would make GLib start a bus of its own through X11.)
    const noBus = { ...first.env, DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(t.dir, "no-bus")}` };
    const second = t.procs.start("second", binary, [], { env: noBus });
    const outcome = await waitFor("the second copy to end or to run", () => {
      if (!second.running()) return "ended";
      return second.stdout().includes("Prompt window created successfully") && "running";
    }, { timeoutMs: 120_000 });
    assertEqual(outcome, "ended", "what the second copy on the same data folder did");
    assertEqual(second.ended.code, 1, "the second copy's exit code");
    const why = `Failed to start: another copy of the program is running on the data folder "${first.storeFolder}"`;
    assert(second.stderr().includes(why), `standard error lacks ${JSON.stringify(why)}:\n${second.stderr()}`);
    assert(first.proc.running(), "the first copy ended");
    await addPrompt(first.mainPage, "first-2");
    assertEqual(storedIds(first.storeFolder), ["first-1", "first-2"], "the stored prompts after the refused copy");

    // Once the first copy has ended, a copy without a bus runs on the folder and adds to it.
    await t.procs.stop(first.proc);
    const { proc, inspectorPort } = await startInspected(t.procs, "third", binary, [], noBus);
    const page = await Page.open(inspectorPort, "/index.html");
    t.onCleanup(() => page.close());
    await waitFor("the third copy's configuration page", async () => {
      if (!proc.running()) throw new NeverComing(`the third copy ended: ${JSON.stringify(proc.ended)}\n${proc.stderr()}`);
      return page.evaluate("document.readyState === 'complete' && !!window.__MQ_IPC__");
    });
    await addPrompt(page, "third-1");
    assertEqual(storedIds(first.storeFolder), ["first-1", "first-2", "third-1"], "the stored prompts");
    await t.procs.stop(proc);
  }],
]);

const sha256 = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
// Where the update screens say a packaged copy's updates come from.
const FROM_PACKAGE_MANAGER = "Updates for this copy come from the system's package manager.";
// Asks the updater through the page's bridge for the release, then for its download and install;
// the outcome lands in window.__mqAttempt.
const ATTEMPT_INSTALL = `(async () => {
  window.__mqAttempt = null;
  const ipc = window.__MQ_IPC__;
  const found = await ipc.invoke("plugin:updater|check", { headers: [], allowDowngrades: false });
  const channel = ipc.registerChannel(() => {});
  try {
    await ipc.invoke("plugin:updater|download_and_install", { rid: found.rid, onEvent: "__CHANNEL__:" + channel });
    window.__mqAttempt = { found, installed: true };
  } catch (error) {
    window.__mqAttempt = { found, refused: typeof error === "string" ? error : String(error?.message ?? error) };
  }
})().catch((error) => { window.__mqAttempt = { failed: String(error?.message ?? error) }; })`;

const arch = run("dpkg", ["--print-architecture"]).trim();
const deb = path.join(build, `${PACKAGE}_${config.version}_${arch}.deb`);
await runner.group("the Debian package", [
  ["make package builds it with the name, version, architecture and dependencies", async (t) => {
    fs.rmSync(deb, { force: true });
    run("cpack", ["-G", "DEB"], { cwd: build });
    const field = (name) => run("dpkg-deb", ["--field", deb, name]).trim();
    assertEqual([field("Package"), field("Version"), field("Architecture")], [PACKAGE, config.version, arch], "the package's fields");
    const depends = field("Depends").split(/,\s*/).map((d) => d.split(" ")[0]);
    for (const needed of ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libsecret-1-0", "libxtst6", "fonts-noto-color-emoji"]) {
      assert(depends.includes(needed), `Depends lacks ${needed}: ${depends.join(", ")}`);
    }
    const listed = run("dpkg-deb", ["--contents", deb]).split("\n").map((line) => line.split(/\s+/).at(-1)).filter((p) => p && !p.endsWith("/"));
    assertEqual(listed.map((p) => p.replace(/^\.\/usr\//, "")).sort(), EXPECTED_FILES, "the package's files");
    t.note(`${path.basename(deb)}: Depends ${field("Depends")}`);
  }],
  ["installed by dpkg in a throwaway root, it offers no install of updates, an attempted install changes nothing, and its purge leaves nothing", async (t) => {
    if (process.getuid() !== 0) {
      t.note("not root: the package is not installed (CI runs this as root)");
      return;
    }
    const newer = `${Number(config.version.split(".")[0]) + 1}.0.0`;
    const service = new UpdateService({
      endpoint: config.plugins.updater.endpoints[0],
      version: newer,
      packageBytes: Buffer.from("#!/bin/sh\necho the update replaced the packaged program\n"),
      folder: t.dir,
    });
    await service.start();
    t.onCleanup(() => service.stop());
    const throwaway = await startThrowawayRoot(t, { trusted: service.caFile });
    throwaway.run("dpkg", ["--log=/dev/null", "-i", deb]);
    const program = `/usr/bin/${PACKAGE}`;
    const installed = sha256(throwaway.inside(program));

    // With a key stored the page is past its onboarding, where the update dialog shows.
    await x.tool(path.join(build, "e2e", "mq_e2e_store_key"), ["openai", "marrow_quill"], { input: SERVICE_KEY });
    const mq = await startProgram(t, { binary: throwaway.launcher(program), mock: { baseUrl: mock.baseUrl, proxyUrl: service.proxyUrl }, stores: {} });
    // The check at start finds the release and shows it, saying where updates come from and
    // offering only to close.
    await mq.mainPage.waitFor(`the update dialog for ${newer}`, `(${js.text}).includes("Release ${newer}")`);
    const shown = await mq.mainPage.evaluate(`(${js.text})`);
    assert(shown.includes(FROM_PACKAGE_MANAGER), `the update dialog does not say where updates come from:\n${shown}`);
    assertEqual(await mq.mainPage.evaluate(js.stateOf("button", "Install & Restart")), null, "the update dialog's \"Install & Restart\" button");
    assert((await mq.mainPage.evaluate(js.stateOf("button", "OK")))?.visible, `the update dialog has no "OK" button:\n${shown}`);

    // An install asked for anyway, as a page could ask for it.
    await mq.mainPage.evaluate(ATTEMPT_INSTALL);
    const attempt = await mq.mainPage.waitFor("the attempted install's outcome", "window.__mqAttempt");
    assertEqual([attempt.found?.version, attempt.found?.updatesFrom], [newer, FROM_PACKAGE_MANAGER], "the check's release and where its updates come from");
    assertEqual(attempt.refused, FROM_PACKAGE_MANAGER, `the attempted install's refusal (${JSON.stringify(attempt)})`);
    assertEqual(service.requests.filter((r) => r !== `GET ${service.releasePath}`), [], "requests other than update checks");
    assertEqual(service.refusedTunnels, [], "tunnels to places other than the update service");
    assertEqual(sha256(throwaway.inside(program)), installed, `${program} after the attempted install`);
    assertEqual(throwaway.run("dpkg", ["-V", PACKAGE]), "", "what dpkg -V reports changed");
    await t.procs.stop(mq.proc);

    throwaway.run("dpkg", ["--log=/dev/null", "--purge", PACKAGE]);
    for (const file of [...EXPECTED_FILES, "share/marrowquill"]) {
      assert(!fs.existsSync(throwaway.inside(path.join("/usr", file))), `/usr/${file} is left after dpkg --purge`);
    }
    assert(!fs.readFileSync(throwaway.inside("/var/lib/dpkg/status"), "utf8").includes(`Package: ${PACKAGE}\n`), "dpkg's status still names the package after its purge");
    const written = [...filesBelow(throwaway.upper("usr")).map((f) => `/usr/${f}`), ...filesBelow(throwaway.upper("var/lib/dpkg")).map((f) => `/var/lib/dpkg/${f}`)];
    assertEqual(written.filter((f) => f.includes(PACKAGE) || f.includes(APP_ID) || f.startsWith("/usr/bin/")), [], "the program's files left after dpkg --purge");
    t.note(`installed in a throwaway root, checked against ${service.host} on loopback (${service.requests.length} requests); left after the purge: ${written.join(", ")}`);
    await throwaway.end();
  }],
  ["apt-get installs it, the installed program starts, apt-get removes it", async (t) => {
    if (process.getuid() !== 0) {
      t.note("not root: the package is not installed (CI runs this as root)");
      return;
    }
    const installedBefore = (() => {
      try {
        return run("dpkg-query", ["-W", "-f=${Status}", PACKAGE]).includes("install ok installed");
      } catch {
        return false;
      }
    })();
    assert(!installedBefore, `${PACKAGE} is installed on this machine already; this test would replace it`);
    const apt = (...args) => run("apt-get", ["-y", "-q", "-o", "DPkg::Lock::Timeout=300", ...args], { env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" } });
    t.onCleanup(() => {
      if (fs.existsSync("/usr/bin/marrowquill")) apt("remove", PACKAGE);
    });
    apt("install", "--no-install-recommends", deb);
    await startInstalled(t, "/usr/bin/marrowquill", mock);
    apt("remove", PACKAGE);
    for (const file of EXPECTED_FILES) assert(!fs.existsSync(path.join("/usr", file)), `/usr/${file} is left after apt-get remove`);
  }],
]);

await mock.stop();
process.exitCode = runner.summary() ? 0 : 1;
