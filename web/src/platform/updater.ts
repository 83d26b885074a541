// Client of the native updater service: it checks the release endpoint, downloads the package,
// verifies its signature and installs it.
import { Channel, invoke } from "../ipc";

interface CheckOptions {
  // Request headers for the release endpoint; names travel in lower case.
  headers?: HeadersInit;
  // Offer a release older than the running one.
  allowDowngrades?: boolean;
}

type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength?: number } }
  | { event: "Finished"; data?: unknown };

interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson?: Record<string, unknown>;
  // Present when this copy must not or cannot replace itself: where its updates come from.
  updatesFrom?: string;
}

// A release that a check found; the native side keeps it under `rid` until it is installed.
export class Update {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date?: string;
  readonly body?: string;
  readonly rawJson: Record<string, unknown>;
  readonly updatesFrom?: string;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson ?? {};
    this.updatesFrom = metadata.updatesFrom;
  }

  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    try {
      await invoke("plugin:updater|download_and_install", { rid: this.rid, onEvent: channel });
    } finally {
      channel.close();
    }
  }
}

function headerList(headers: HeadersInit | undefined): [string, string][] {
  if (!headers) return [];
  // The standard normaliser lower-cases the names.
  return Array.from(new Headers(headers).entries());
}

// The release offered by the endpoint, or null when there is none.
export async function check(options: CheckOptions = {}): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {
    headers: headerList(options.headers),
    allowDowngrades: options.allowDowngrades ?? false,
  });
  return metadata ? new Update(metadata) : null;
}
