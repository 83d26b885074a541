// A throwaway root for installing a package for real, as root: a private mount namespace whose
// /usr and dpkg database are copy-on-write layers over the machine's (so the package's
// dependencies are there) and whose trust store for TLS is one given file. What dpkg and the
// programs started in it write lands in the upper layers only, and is gone with the folder.
// The namespace lives as long as its holder process; everything run in it joins it by that id.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { NeverComing, scaled, waitFor } from "../e2e/lib/wait.mjs";

const LAYERED = ["usr", "var/lib/dpkg"];
const TRUST_STORE = "/etc/ssl/certs/ca-certificates.crt";

const HOLDER = `set -eu
folder=$1 trusted=$2
for layer in ${LAYERED.join(" ")}; do
  mkdir -p "$folder/upper/$layer" "$folder/work/$layer"
  mount -t overlay overlay -o "lowerdir=/$layer,upperdir=$folder/upper/$layer,workdir=$folder/work/$layer" "/$layer"
done
mount --bind "$trusted" ${TRUST_STORE}
echo ready
exec sleep infinity
`;

function processesIn(namespace) {
  const found = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (fs.readlinkSync(`/proc/${name}/ns/mnt`) === namespace) found.push(Number(name));
    } catch {}
  }
  return found;
}

// Answers {run(command, args), launcher(program), inside(file), upper(file), end()}.
export async function startThrowawayRoot(t, { trusted }) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "mq-throwaway-root-"));
  const holder = t.procs.start("throwaway-root", "unshare", ["--mount", "--propagation", "private", "--", "sh", "-c", HOLDER, "sh", folder, trusted]);
  // The layers are removed only once nothing has them mounted: every process in the namespace
  // (only this test's can be there) is ended first, the holder last.
  const end = async () => {
    if (holder.running()) {
      const namespace = fs.readlinkSync(`/proc/${holder.pid}/ns/mnt`);
      for (const pid of processesIn(namespace).filter((pid) => pid !== holder.pid)) await t.procs.stop(t.procs.adopt(`in-throwaway-root-${pid}`, pid));
    }
    await t.procs.stop(holder);
    fs.rmSync(folder, { recursive: true, force: true });
  };
  t.onCleanup(end);
  await waitFor("the throwaway root's mounts", () => {
    if (!holder.running()) throw new NeverComing(`unshare ended: ${JSON.stringify(holder.ended)}\n${holder.stderr()}`);
    return holder.stdout().includes("ready");
  });
  const enter = ["--target", String(holder.pid), "--mount", "--"];
  return {
    // A tool run to its end in the throwaway root; answers its standard output.
    run: (command, args) =>
      execFileSync("nsenter", [...enter, command, ...args], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], timeout: scaled(600_000) }),
    // A script that starts `program` in the throwaway root, as the same process.
    launcher: (program) => {
      const script = path.join(folder, `start-${path.basename(program)}`);
      fs.writeFileSync(script, `#!/bin/sh\nexec nsenter ${enter.join(" ")} '${program}' "$@"\n`, { mode: 0o755 });
      return script;
    },
    // `file` as the throwaway root has it, and in its upper layer (what was written there).
    inside: (file) => path.join(`/proc/${holder.pid}/root`, file),
    upper: (file) => path.join(folder, "upper", file),
    end,
  };
}
