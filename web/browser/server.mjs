// A loopback server for the built pages: files under one folder, nothing else.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
};

// Serves `root` on 127.0.0.1 at a port the system picks, each page with the content security
// policy the program serves it with (`policies`: {"/index.html": "default-src ..."}). Resolves
// to { origin, missing, close }; `missing` collects the paths that were asked for and not found.
export function servePages(root, policies) {
  const missing = [];
  const server = createServer(async (request, response) => {
    let file;
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
      file = path.resolve(root, "." + pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (file !== root && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      const headers = { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream", "cache-control": "no-store" };
      if (policies[pathname]) headers["content-security-policy"] = policies[pathname];
      response.writeHead(200, headers);
      response.end(body);
    } catch {
      missing.push(request.url);
      response.writeHead(404).end();
    }
  });
  // Playwright keeps connections open; they must not hold the server up at the end.
  server.keepAliveTimeout = 1000;
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({
        origin: `http://127.0.0.1:${port}`,
        missing,
        close: () =>
          new Promise((done) => {
            server.close(() => done());
            server.closeAllConnections();
          }),
      });
    });
  });
}
